// What a run of logcab gives, for the tests that hold one way of running
// it to another: its status, its three files and its console.
#pragma once

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "logcab/logcab.h"
#include "logfile/console.h"
#include "support.h"

namespace logcab_test {

struct Outputs {
    int status = 0;
    std::string cbr, chk, rej, out, err;
    friend bool operator==(const Outputs&, const Outputs&) = default;
};

using Run = std::function<int(const logcab::Options&, const logfile::Console&)>;

// Runs logcab on dir/LOG with the arguments given (the old outputs removed
// first).
inline Outputs outputs_of(const Run& run, std::vector<std::string> args,
                          const test_support::ScratchDir& dir) {
    for (const char* name : {"LOG.cbr", "LOG.chk", "LOG.rej"})
        std::filesystem::remove(dir / name);
    args.insert(args.begin(), "logcab");
    args.push_back((dir / "LOG").string());
    std::vector<char*> argv = test_support::argv_of(args);
    logcab::Options options;
    std::string error;
    EXPECT_TRUE(logcab::parse_options(static_cast<int>(args.size()), argv.data(), options, error))
        << error;
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    Outputs o;
    o.status = run(options, {out, err});
    for (auto [file, text] : {std::pair{out, &o.out}, std::pair{err, &o.err}}) {
        std::fflush(file);
        std::rewind(file);
        for (int c; (c = std::fgetc(file)) != EOF;)
            text->push_back(static_cast<char>(c));
        std::fclose(file);
    }
    for (auto [name, text] : {std::pair{"LOG.cbr", &o.cbr}, std::pair{"LOG.chk", &o.chk},
                              std::pair{"LOG.rej", &o.rej}}) {
        if (std::filesystem::exists(dir / name)) *text = test_support::read_file(dir / name);
    }
    return o;
}

}  // namespace logcab_test
