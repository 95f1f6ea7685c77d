#include "ufrmDepartment.h"

TfrmDepartment::TfrmDepartment(QWidget* parent) : TfrmGridTable(tbDepartment, parent) {}
