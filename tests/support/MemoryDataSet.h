#pragma once

#include "TDataSet.h"

#include <functional>

// A dataset over rows held by the test: what it "fetches" is `packet`; what it posts is
// recorded in `applied`, and `applyHook` may throw to play a refusing store.
class TMemoryDataSet : public TDataSet {
public:
    explicit TMemoryDataSet(QObject *owner = nullptr) : TDataSet(owner) {}

    TDataPacket packet;
    QList<TDelta> applied;
    std::function<void(const TDelta &)> applyHook;
    int fetchCount = 0;

protected:
    TDataPacket InternalFetch() override
    {
        ++fetchCount;
        return packet;
    }
    void InternalApply(const TDelta &delta) override
    {
        if (applyHook)
            applyHook(delta);
        applied.append(delta);
    }
    QString UpdateTableName() const override { return QStringLiteral("T"); }
};
