// qslsheet [OPTIONS] NAME: the labels of NAME.qsl on label sheets, as NAME.pdf.
#include <cstdio>
#include <cstdlib>

#include "logfile/file_io.h"
#include "qslsheet/qslsheet.h"
#include "qslsheet/templates.h"

int main(int argc, char** argv) {
    logfile::remove_temporary_files_on_signals();
    return qslsheet::main_program(argc, argv, std::getenv("SOURCE_DATE_EPOCH"), {stdout, stderr},
                                  qslsheet::kPackageTemplates);
}
