#pragma once

#include <memory>

#include <QString>
#include <QStringList>

#include "uDbClass.h"

// The class registry. The six table classes keep their fixed order (TDepartment, TPLU,
// TGroup, TCustomer, TParameter, TLogo) whatever the order of registration; names are
// matched ignoring ASCII case.
using TDbClassFactory = std::unique_ptr<TDbClass> (*)();
void RegisterDbClass(const QString& name, TDbClassFactory factory);
bool IsDbClassRegistered(const QString& name);
QStringList RegisteredDbClassNames();
// Throws KelvorError "Class <name> not found" for a name without a registered class.
std::unique_ptr<TDbClass> CreateDbClass(const QString& name);
// Creates gDbConfig and registers the table classes; DoneDbClasses frees gDbConfig.
void InitDbClasses();
void DoneDbClasses();
// Each record unit registers its own classes; InitDbClasses calls these.
void RegisterGridRecordClasses();  // TDepartment, TPLU, TGroup, TCustomer
void RegisterParameterClass();     // TParameter
void RegisterLogoClass();          // TLogo
