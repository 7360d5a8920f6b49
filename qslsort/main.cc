// qslsort [OPTIONS] NAME: the labels of NAME.qsl in bureau order, as
// NAME-bureau.qsl and NAME-bureau.txt.
#include <cstdio>

#include "logfile/file_io.h"
#include "qslsort/qslsort.h"

int main(int argc, char** argv) {
    logfile::remove_temporary_files_on_signals();
    return qslsort::main_program(argc, argv, {stdout, stderr});
}
