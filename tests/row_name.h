// Test names from the labels of table rows.
#pragma once

#include <cctype>
#include <string>

// A row's label as a test name: letters and digits, the rest "_".
inline std::string row_name(const char* label) {
    std::string name(label);
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    }
    return name;
}
