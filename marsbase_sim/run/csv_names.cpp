/*
 * Compares letter by letter, lowering only `key`, so a csvKey with an upper-case letter would
 * match nothing.
 */
#include "marsbase_sim/run/csv_names.h"

#include <cctype>

bool sameCsvKey(std::string_view csvKey, std::string_view key) {
    if (csvKey.size() != key.size()) {
        return false;
    }
    for (std::size_t k = 0; k < key.size(); ++k) {
        if (std::tolower(static_cast<unsigned char>(key[k])) != csvKey[k]) {
            return false;
        }
    }
    return true;
}
