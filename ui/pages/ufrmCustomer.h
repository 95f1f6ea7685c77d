#pragma once

#include "ufrmGridTable.h"

// The page of the customers, numbered by their position; one customer per upload block.
class TfrmCustomer : public TfrmGridTable {
    Q_OBJECT

public:
    explicit TfrmCustomer(QWidget* parent = nullptr);
};
