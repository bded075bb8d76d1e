// RunCodecs and RunNameKeys: the settings turned into what the core takes.
#include "ops/run_codecs.h"

#include "ops/console_reporter.h"
#include "ops/settings.h"

namespace tarlo {

namespace {

// Rebuilt from the global settings on every call, so a setting changed for a while (under a
// SettingGuard) reaches the codecs; any nonzero verbose counts as on.
CodecOptions RunCodecOptions() {
    return CodecOptions{.transfrom = settings.transfrom,
                        .transto = settings.transto,
                        .verbose = settings.verbose != 0,
                        .packLzw2 = settings.packLzw2};
}

}  // namespace

CodecContext& RunCodecs() {
    // Built once, on the first call, with the run's reporter; only its options are overwritten on
    // later calls.
    static CodecContext context(RunReporter());
    context.options = RunCodecOptions();
    return context;
}

CodecContext& SilentCodecs() {
    static SilentReporter silent;
    // A separate static context, so silencing it never touches the run's reporter.
    static CodecContext context(silent);
    context.options = RunCodecOptions();
    return context;
}

NameKeys RunNameKeys() {
    return NameKeys{.longNames = settings.longNames,
                    .typeSuffixes = settings.typeSuffixes,
                    .appleDouble = settings.appleDouble};
}

}  // namespace tarlo
