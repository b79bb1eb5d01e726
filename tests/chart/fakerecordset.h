// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/recordset.h"

#include <QVariantMap>

#include <cmath>

#include <vector>

/// A station set in memory, walked the way the data source walks it. Position -1 is
/// before the first record; size() is past the last.
class FakeRecordset : public store::Recordset {
public:
    explicit FakeRecordset(std::vector<QVariantMap> records = {}) : m_records(std::move(records))
    {
        m_position = m_records.empty() ? -1 : 0;
    }

    int recordCount() const override { return int(m_records.size()); }
    bool bof() const override { return m_records.empty() || m_position < 0; }
    bool eof() const override { return m_records.empty() || m_position >= int(m_records.size()); }
    void moveFirst() override
    {
        ++moveFirstCalls;
        if (m_records.empty())
            throw store::DataError("Nenhum registro atual.");
        m_position = 0;
    }
    void moveNext() override
    {
        if (eof())
            throw store::DataError("Nenhum registro atual.");
        ++m_position;
    }
    QVariant field(const QString& name) const override
    {
        if (bof() || eof())
            throw store::DataError("Nenhum registro atual.");
        const QVariantMap& record = m_records[m_position];
        if (!record.contains(name))
            throw store::DataError("Campo desconhecido: " + name.toStdString());
        return record.value(name);
    }

    int position() const { return m_position; }
    void moveTo(int position) { m_position = position; }

    int moveFirstCalls = 0;

private:
    std::vector<QVariantMap> m_records;
    int m_position;
};

/// A station record with area and flow (null QVariants for empty fields).
inline QVariantMap station(const QVariant& area, const QVariant& vazao, const QString& posto = {})
{
    return {{QStringLiteral("nome"), QStringLiteral("teste")},
            {QStringLiteral("posto"), posto},
            {QStringLiteral("rio"), QStringLiteral("Rio")},
            {QStringLiteral("area"), area},
            {QStringLiteral("vazao"), vazao}};
}

/// `count` stations on an exact power law q = 165.38 · A^-0.3123 (flows chosen to give it).
inline std::vector<QVariantMap> powerStations(int count)
{
    std::vector<QVariantMap> records;
    for (int k = 1; k <= count; ++k) {
        const double area = 50.0 * k + 3.0 * (k % 7);
        const double q = 165.38 * std::pow(area, -0.3123);
        records.push_back(station(area, q * area / 1000.0, QStringLiteral("P%1").arg(k)));
    }
    return records;
}

/// `count` stations scattered about a power law, so that a fit has something to do.
inline std::vector<QVariantMap> noisyStations(int count)
{
    std::vector<QVariantMap> records;
    unsigned seed = 2024;
    for (int k = 1; k <= count; ++k) {
        seed = seed * 1103515245u + 12345u;
        const double noise = double((seed >> 8) % 10000) / 10000.0 - 0.5;
        const double area = 15.0 * k * (1.0 + 0.3 * (k % 4));
        const double q = 120.0 * std::pow(area, -0.28) * std::exp(0.5 * noise);
        records.push_back(station(area, q * area / 1000.0, QStringLiteral("N%1").arg(k)));
    }
    return records;
}
