/*
 * The customer page: a grid table page set up for poCustomer.
 */
#include "ufrmCustomer.h"

TfrmCustomer::TfrmCustomer(QWidget* parent) : TfrmGridTable(poCustomer, parent) {}
