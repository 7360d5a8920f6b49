// logdump NAME: lists the binary log NAME.bin as the text listing NAME.res.
#include <cstdio>

#include "logdump/logdump.h"

int main(int argc, char** argv) {
    logdump::TimerTickSource ticks;
    return logdump::run(argc > 1 ? std::optional<std::string_view>(argv[1]) : std::nullopt,
                        {stdout, stderr}, ticks);
}
