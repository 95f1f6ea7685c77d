#pragma once

#include "ufrmGridTable.h"

// The page of the departments, one row per register department, numbered from 1; the grid neither
// adds nor removes rows.
class TfrmDepartment : public TfrmGridTable {
    Q_OBJECT

public:
    explicit TfrmDepartment(QWidget* parent = nullptr);
};
