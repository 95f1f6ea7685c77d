/*
 * Checks the blocks of an SD-card file against a machine type before they are used. CheckSDBlocks
 * walks the block indices in TMemoryType order and maps each through SDGridTableOf. A grid block
 * is checked record by record; a block with no grid table is parsed as the parameter block. The
 * first reason found stops the walk, and an empty string means every block fits. Each check makes
 * a fresh record object with the machine type set, so lengths and counts follow that type.
 */
#include "SDCardBlocks.h"

#include <memory>

#include "DbClassRegistry.h"
#include "uLangStrings.h"
#include "uParameter.h"

namespace {

std::unique_ptr<TDbClass> RecordOf(const QString& recordClass, TMachineType type) {
    std::unique_ptr<TDbClass> record = CreateDbClass(recordClass);
    record->setMachineType(type);
    return record;
}

QString CheckGridBlock(const QByteArray& bytes, const TSDGridTable& table, TMachineType type) {
    const std::unique_ptr<TDbClass> record = RecordOf(table.RecordClass, type);
    const int length = record->DbLength();
    // The length test comes before the division, so a record class with no length never divides by
    // zero.
    const qint64 count = length > 0 ? bytes.size() / length : 0;
    // With 40-byte records, 4000 bytes gives 100 records and fails only if DbCount is below 100;
    // 4010 bytes fails on the remainder.
    if (length <= 0 || bytes.size() % length != 0 || count > record->DbCount())
        return QStringLiteral(
                   "The %1 block of the file does not fit the %2: it holds %3 "
                   "bytes, the table %4 records of %5 bytes")
            .arg(table.Name, MachineTypeCaption(type))
            .arg(bytes.size())
            .arg(record->DbCount())
            .arg(length);
    for (qint64 i = 0; i < count; ++i) {
        const QByteArray one = bytes.mid(i * length, length);
        // A record the object judges all-FF is a blank slot and is not parsed.
        if (!record->CheckDataIsAllFF(one) && !record->UnExecute(one))
            return QStringLiteral("Record %1 of the %2 block cannot be read")
                .arg(i + 1)
                .arg(table.Name);
    }
    return {};
}

QString CheckParameterBlock(const QByteArray& bytes, TMachineType type) {
    const std::unique_ptr<TDbClass> made = RecordOf(QStringLiteral("TParameter"), type);
    auto* parameter = dynamic_cast<TParameter*>(made.get());
    if (!parameter) return QStringLiteral("The parameter table is missing");
    parameter->Page = poAllData;
    if (!parameter->UnExecuteStream(bytes))
        return QStringLiteral("The parameter block of the file cannot be read");
    return {};
}

}  // namespace

TSDGridTable SDGridTableOf(TMemoryType block) {
    switch (block) {
        case mtPLU:
            return {poPlu, QStringLiteral("TPLU"), QStringLiteral("PLU")};
        case mtDep:
            return {poDepart, QStringLiteral("TDepartment"), QStringLiteral("department")};
        case mtGroup:
            return {poGroup, QStringLiteral("TGroup"), QStringLiteral("group")};
        // Every other block type lands here with Page left as poNULL, so CheckSDBlocks reads it as
        // the parameter block.
        default:
            return {};
    }
}

QString CheckSDBlocks(const TMemories& blocks, TMachineType type) {
    for (int block = 0; block < MemoryTypeCount; ++block) {
        const TSDGridTable table = SDGridTableOf(TMemoryType(block));
        const QString reason = table.Page == poNULL
                                   ? CheckParameterBlock(blocks[size_t(block)], type)
                                   : CheckGridBlock(blocks[size_t(block)], table, type);
        if (!reason.isEmpty()) return reason;
    }
    return {};
}
