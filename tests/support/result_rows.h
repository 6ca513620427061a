#pragma once

#include <string>

#include "ui/result_list.h"

// Appends a row as a search fills it: its number, the singer and the title. Returns its index.
inline int AddResultRow(ResultList& list, const std::string& singer, const std::string& title) {
    const int row = list.insertRow();
    list.setCellText(row, 0, std::to_string(row + 1));
    list.setCellText(row, 1, singer);
    list.setCellText(row, 2, title);
    return row;
}
