#ifndef MARSBASE_MARSBASE_SIM_RUN_CSV_NAMES_H
#define MARSBASE_MARSBASE_SIM_RUN_CSV_NAMES_H

#include <cstddef>
#include <string_view>

// Whether `key` names `csvKey`, ignoring the case of `key` (csvKey is lower case).
bool sameCsvKey(std::string_view csvKey, std::string_view key);

// The row of `table` (RESOURCES, MODULE_TYPES, REACTIONS) whose csvKey `key`
// names, as the action file and the options spell it; -1 when there is none.
template <typename Row, std::size_t N>
int findCsvKey(const Row (&table)[N], std::string_view key) {
    for (std::size_t i = 0; i < N; ++i) {
        if (sameCsvKey(table[i].csvKey, key)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

#endif
