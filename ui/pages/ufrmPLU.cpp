#include "ufrmPLU.h"

TfrmPLU::TfrmPLU(QWidget* parent) : TfrmGridTable(tbPLU, parent) {}
