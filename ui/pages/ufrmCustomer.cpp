#include "ufrmCustomer.h"

TfrmCustomer::TfrmCustomer(QWidget* parent) : TfrmGridTable(tbCustomer, parent) {}
