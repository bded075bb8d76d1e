// A codec context for tests: fresh tables and buffers, options as the test
// sets them (quiet, no translation), and notices printed as the program
// prints them, so that tests see the same words on the same streams.
#pragma once

#include "base/fd_stream.h"
#include "base/memory_stream.h"
#include "codec/codec_context.h"
#include "ops/console_reporter.h"

namespace fixture {

struct TestCodecs {
    tarlo::ConsoleReporter reporter;
    tarlo::CodecContext context{reporter};
    tarlo::CodecOptions& options = context.options;

    operator tarlo::CodecContext&() { return context; }
};

}  // namespace fixture
