/*
 * Keeps one process-wide list of table class names with their factories. The list starts with the
 * six table names in a fixed order and no factory, so registering one of them only fills its slot;
 * any other name is appended. A name counts as registered, listed or creatable only once its
 * factory is set.
 */
#include "DbClassRegistry.h"

#include "KelvorError.h"

namespace {

struct RegistryEntry {
    QString name;
    TDbClassFactory factory = nullptr;
};

QList<RegistryEntry>& Registry() {
    // Built on first call, so every registration finds the six slots already in place.
    static QList<RegistryEntry> entries = [] {
        QList<RegistryEntry> fixed;
        for (const char* name :
             {"TDepartment", "TPLU", "TGroup", "TCustomer", "TParameter", "TLogo"})
            fixed.append({QLatin1String(name), nullptr});
        return fixed;
    }();
    return entries;
}

RegistryEntry* FindEntry(const QString& name) {
    for (RegistryEntry& e : Registry())
        if (e.name.compare(name, Qt::CaseInsensitive) == 0) return &e;
    return nullptr;
}

}  // namespace

void RegisterDbClass(const QString& name, TDbClassFactory factory) {
    if (RegistryEntry* e = FindEntry(name)) {
        e->factory = factory;
        return;
    }
    Registry().append({name, factory});
}

bool IsDbClassRegistered(const QString& name) {
    const RegistryEntry* e = FindEntry(name);
    return e && e->factory;
}

QStringList RegisteredDbClassNames() {
    QStringList names;
    for (const RegistryEntry& e : Registry())
        if (e.factory) names << e.name;
    return names;
}

std::unique_ptr<TDbClass> CreateDbClass(const QString& name) {
    const RegistryEntry* e = FindEntry(name);
    if (!e || !e->factory) throw KelvorError(QStringLiteral("Class %1 not found").arg(name));
    return e->factory();
}

void InitDbClasses() {
    // gDbConfig is created only when absent; the register calls refill existing slots on a
    // repeated call.
    if (!gDbConfig) gDbConfig = new TDbConfig;
    RegisterGridRecordClasses();
    RegisterParameterClass();
    RegisterLogoClass();
}

void DoneDbClasses() {
    delete gDbConfig;
    gDbConfig = nullptr;
}
