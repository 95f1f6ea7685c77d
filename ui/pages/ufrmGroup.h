#pragma once

#include "ufrmGridTable.h"

// The page of the groups, one row per register group, numbered from 1; the grid may append rows.
class TfrmGroup : public TfrmGridTable {
    Q_OBJECT

public:
    explicit TfrmGroup(QWidget* parent = nullptr);
};
