#include "ufrmGroup.h"

TfrmGroup::TfrmGroup(QWidget* parent) : TfrmGridTable(tbGroup, parent) {}
