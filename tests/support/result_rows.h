#pragma once

#include <QString>
#include <QStringList>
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

// Each row as "number|singer|title".
inline QStringList ShownRows(const ResultList& list) {
    QStringList rows;
    for (int r = 0; r < list.rowCount(); ++r)
        rows << QString::fromStdString(list.cellText(r, 0) + "|" + list.cellText(r, 1) + "|" +
                                       list.cellText(r, 2));
    return rows;
}
