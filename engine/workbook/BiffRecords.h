#pragma once

#include <QtGlobal>

// Record numbers of the BIFF5/BIFF8 workbook stream, shared by the reader and the writer.
enum BiffRecordType : quint16 {
    rtFormula = 0x0006,
    rtEof = 0x000A,
    rtDateMode = 0x0022,
    rtFilePass = 0x002F,
    rtFont = 0x0031,
    rtContinue = 0x003C,
    rtWindow1 = 0x003D,
    rtCodePage = 0x0042,
    rtBoundSheet = 0x0085,
    rtMulRk = 0x00BD,
    rtRString = 0x00D6,
    rtXf = 0x00E0,
    rtSst = 0x00FC,
    rtLabelSst = 0x00FD,
    rtExtSst = 0x00FF,
    rtFormulaBiff3 = 0x0206,  // FORMULA as BIFF3 numbered it
    rtDimensions = 0x0200,
    rtNumber = 0x0203,
    rtLabel = 0x0204,
    rtBoolErr = 0x0205,
    rtString = 0x0207,
    rtArray = 0x0221,
    rtTable = 0x0236,
    rtWindow2 = 0x023E,
    rtRk = 0x027E,
    rtStyle = 0x0293,
    rtFormulaBiff4 = 0x0406,  // FORMULA as BIFF4 numbered it, which some writers still use
    rtFormat = 0x041E,
    rtSharedFormula = 0x04BC,
    rtBof = 0x0809,
};
