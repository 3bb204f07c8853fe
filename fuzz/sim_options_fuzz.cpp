// libFuzzer target: the simulator's command line, its arguments separated by
// NUL bytes. A word of one byte 1 .. OPTION_COUNT stands for that option of the
// table (OPTIONS), so that the fuzzer meets every option from the start, and
// so does such a byte before '=' ("--hours=..."). Any
// arguments either give options the simulator can run with, each field as its
// row of the table allows, or are refused with a reason that is one short line
// of plain text, whatever they hold.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/plain_line.h"
#include "marsbase_sim/cli/sim_options.h"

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
    for (std::string& word : words) {
        if (!word.empty() && word[0] >= 1 && word[0] <= OPTION_COUNT &&
            (word.size() == 1 || word[1] == '=')) {
            word = OPTIONS[word[0] - 1].name + word.substr(1);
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
        if (!plainLine(error)) {
            fail("a reason that is not one short line of plain text");
        }
        return 0;
    }
    if (options.help || options.version) {  // the simulator prints and runs nothing
        if (options.help && simHelp().find(OPTIONS[0].name) == std::string::npos) {
            fail("--help does not list the options");
        }
        return 0;
    }
    const bool lines = !options.plotResources.empty() || options.plotTotal || options.plotCapacity;
    if (options.hours < 0 || options.every < 1 || !lines ||
        (options.plotResourcesGiven && options.plotPath.empty())) {
        fail("accepted options the simulator cannot run with");
    }
    if (!options.planPath.empty() &&
        (options.seeds.empty() || options.maxActions < 0 || options.jobs < 0 ||
         !std::is_sorted(options.seeds.begin(), options.seeds.end()))) {
        fail("accepted a plan search that cannot run");
    }
    // What each row says of its field: a number in its range, a file name that
    // is not empty, nothing asked of a command the option does not belong to.
    const SimOptions defaults;
    const bool plan = !options.planPath.empty();
    // --seeds with --actions and no --plan replays the actions on each seed:
    // the seeds and the threads of a search, and of a run its actions alone.
    const bool replay = !plan && options.seedsGiven && !options.actionsPath.empty();
    for (const OptionInfo& option : OPTIONS) {
        const OptionField& field = option.field;
        const auto number = [&field](const SimOptions& from) -> long long {
            return field.number != nullptr           ? from.*field.number
                   : field.unsignedNumber != nullptr ? from.*field.unsignedNumber
                                                     : 0;
        };
        const bool moved = (option.given != nullptr && options.*option.given) ||
                           (field.path != nullptr && options.*field.path != defaults.*field.path) ||
                           number(options) != number(defaults);
        if ((field.path != nullptr && moved && (options.*field.path).empty()) ||
            (number(options) != number(defaults) &&
             (number(options) < option.range.min || number(options) > option.range.max))) {
            fail("a value its option's row does not allow");
        }
        const bool misplaced =
            replay ? (option.mode == OptionMode::RUN && field.path != &SimOptions::actionsPath) ||
                         field.number == &SimOptions::maxActions
                   : option.mode == (plan ? OptionMode::RUN : OptionMode::PLAN);
        if (moved && misplaced) {
            fail("an option taken beside a command it does not belong to");
        }
    }
    if (options.quiet && !options.messagesPath.empty()) {
        fail("accepted both --quiet and --messages");
    }
    if (options.seedGiven && options.seedsGiven) {
        fail("accepted both --seed and --seeds");
    }
    for (const std::string* chart : {&options.plotPath, &options.plotLedgerPath}) {
        const std::string name = chart->substr(chart->rfind('/') + 1);
        const std::size_t dot = name.rfind('.');
        std::string extension = dot == std::string::npos || dot == 0 ? "" : name.substr(dot + 1);
        for (char& c : extension)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (!extension.empty() && extension != "png") {
            fail("accepted a chart whose name is not a .png one");
        }
    }
    for (ResourceId id : options.plotResources) {
        if (id < 0 || id >= RESOURCE_COUNT) {
            fail("a chart resource out of range");
        }
    }
    return 0;
}
