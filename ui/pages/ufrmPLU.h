#pragma once

#include "ufrmGridTable.h"

// The page of the price look-up table: PLU number, name, prices, stock, department, barcode,
// group, the tax index (hidden until the user shows it from the column header's popup), the
// three flags and the print mode.
class TfrmPLU : public TfrmGridTable {
    Q_OBJECT

public:
    explicit TfrmPLU(QWidget* parent = nullptr);
};
