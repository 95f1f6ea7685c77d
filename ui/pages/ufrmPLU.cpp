#include "ufrmPLU.h"

#include "GridView.h"

TfrmPLU::TfrmPLU(QWidget* parent) : TfrmGridTable(poPlu, parent) {
    // The user shows and hides columns here, the hidden tax index among them.
    grdMaster->SetColumnsChoosable(true);
}
