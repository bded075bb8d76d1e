// NameSelects and ReportUnmatched.
#include "ops/member_names.h"

#include <cstdio>
#include <cstring>

#include "base/fatal.h"
#include "base/printable.h"
#include "host/names.h"
#include "ops/settings.h"

namespace tarlo {

// With the expand suboption (doExpand), a name no longer than the stored name selects by prefix,
// so "read" selects "README.TXT"; a longer name, or any name without it, must match the whole
// stored name.
bool NameSelects(const char* name, const RecordNode& record) {
    const std::size_t length = std::strlen(name);
    if (settings.doExpand && length <= record.filename.size()) {
        return strncasecmp(name, record.filename.c_str(), static_cast<int>(length)) == 0;
    }
    return strcasecmp(name, record.filename.c_str()) == 0;
}

bool ReportUnmatched(const std::vector<const char*>& names, const std::vector<bool>& matched) {
    bool any = false;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (matched[i]) continue;
        // Standard output is flushed once, before the first report, so that pending progress text
        // appears ahead of the message on standard error.
        if (!any) std::fflush(stdout);
        any = true;
        std::fprintf(stderr, "%s: '%s' selects no member\n", prgName, ShownName(names[i]).c_str());
    }
    return any;
}

}  // namespace tarlo
