/*
 * The group page: a grid table page set up for poGroup.
 */
#include "ufrmGroup.h"

TfrmGroup::TfrmGroup(QWidget* parent) : TfrmGridTable(poGroup, parent) {}
