// orvak.ini as it lies in the configuration folder, read through AppConfig. Values are taken
// literally: none is empty or has white space at either end.
#include "fuzz_input.h"

#include "config/app_config.h"

#include <cstdio>
#include <cstdlib>
#include <optional>

namespace {

void checkValue(const std::optional<QString>& value) {
    if (value && (value->isEmpty() || value->trimmed().size() != value->size())) {
        std::fprintf(stderr, "an orvak.ini value is empty or untrimmed\n");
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
