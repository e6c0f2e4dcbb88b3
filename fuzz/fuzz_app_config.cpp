// orvak.ini as it lies in the configuration folder, read through AppConfig. Values are taken
// literally (enclosing quotes may keep white space at the ends); an empty value is no value.
#include "fuzz_input.h"

#include "config/app_config.h"

#include <cstdio>
#include <cstdlib>
#include <optional>

namespace {

void checkValue(const std::optional<QString>& value) {
    if (value && value->isEmpty()) {
        std::fprintf(stderr, "an empty orvak.ini value counts as set\n");
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzinput::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzinput::writeFile(AppConfig::iniFilePath(), fuzzinput::bytes(data, size));
    const AppConfig config = AppConfig::load();
    for (const auto& value : {config.clientUsername, config.clientSecret, config.defaultBaseUrl,
                              config.caFile, config.printerDir})
        checkValue(value);
    return 0;
}
