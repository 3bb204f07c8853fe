// libFuzzer target: the simulator's command line, its arguments separated by
// NUL bytes. Any arguments either give options the simulator can run with or
// are refused with a reason.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "marsbase_sim/sim_options.h"

namespace {

void fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> words(1, "marsbase-sim");
    words.emplace_back();
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == '\0') {
            words.emplace_back();
        } else {
            words.back() += static_cast<char>(data[i]);
        }
    }
    std::vector<const char*> argv;
    for (const std::string& word : words) {
        argv.push_back(word.c_str());
    }
    argv.push_back(nullptr);
    SimOptions options;
    std::string error;
    if (!parseSimOptions(static_cast<int>(words.size()), argv.data(), options, error)) {
        if (error.empty()) {
            fail("refused without a reason");
        }
        return 0;
    }
    if (options.help || options.version) {  // the simulator prints and runs nothing
        return 0;
    }
    if (options.hours < 0 || options.every < 1 || options.plotResources.empty() ||
        (options.plotResourcesGiven && options.plotPath.empty())) {
        fail("accepted options the simulator cannot run with");
    }
    for (ResourceId id : options.plotResources) {
        if (id < 0 || id >= RESOURCE_COUNT) {
            fail("a chart resource out of range");
        }
    }
    return 0;
}
