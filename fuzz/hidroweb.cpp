// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzzes series::readHidroweb on the bytes of a portal file or a zip archive. A refusal
// leaves nothing read; an accepted file gives days in order, each flow finite and not
// negative, each level 1 or 2.
#include "check.h"
#include "series/hidroweb.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (const bool checkedOnly : {false, true}) {
        const series::HidrowebResult r = series::readHidroweb(bytes, {.checkedOnly = checkedOnly});
        if (!r.error.empty()) {
            FUZZ_CHECK(r.series.days.empty() && r.series.code.empty());
            continue;
        }
        FUZZ_CHECK(!r.series.code.empty());
        for (std::size_t i = 0; i < r.series.days.size(); ++i) {
            const series::DailyFlow& d = r.series.days[i];
            FUZZ_CHECK(i == 0 || r.series.days[i - 1].day < d.day);
            FUZZ_CHECK(!d.flow || (std::isfinite(*d.flow) && *d.flow >= 0));
            FUZZ_CHECK(d.level == 1 || d.level == 2);
            FUZZ_CHECK(!checkedOnly || d.level == 2);
        }
    }
    return 0;
}
