/*
 * The department page: a grid table page set up for poDepart.
 */
#include "ufrmDepartment.h"

TfrmDepartment::TfrmDepartment(QWidget* parent) : TfrmGridTable(poDepart, parent) {}
