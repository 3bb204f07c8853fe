#include "marsbase_sim/cli/file_rows.h"

#include <algorithm>
#include <string>

#include "marsbase_sim/text/quote.h"

std::vector<FileRow> fileRows(const SimOptions& options) {
    std::vector<FileRow> rows;
    for (const OptionInfo& option : OPTIONS) {
        const std::string* path = option.field.path ? &(options.*option.field.path) : nullptr;
        if (option.file.kind == FileRole::NONE || path->empty()) continue;
        FileRow row;
        row.use = option.file.kind == FileRole::INPUT ? FileRow::READ : FileRow::WRITE;
        if (option.file.kind == FileRole::OUTPUT && option.file.dashIsStandardOutput &&
            *path == "-") {
            row.use = FileRow::STANDARD_OUTPUT;
        }
        row.role = static_cast<int>(option.file.output);
        row.path = *path;
        row.label = std::string(option.name) + " " + quote(*path);
        rows.push_back(row);
    }
    // The files read first, then the outputs in the order of their roles: the
    // order in which they are checked, and told apart when two name one file.
    std::stable_sort(rows.begin(), rows.end(), [](const FileRow& a, const FileRow& b) {
        const int roleA = a.use == FileRow::READ ? -1 : a.role;
        const int roleB = b.use == FileRow::READ ? -1 : b.role;
        return roleA < roleB;
    });
    return rows;
}
