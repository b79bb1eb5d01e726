// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "chart/automation/workbook.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>
#include <vector>

/// A finished export of `count` stations on the power law of the fake data set.
std::shared_ptr<chart::Workbook> exportedWorkbook(int count);
/// A finished export of these station records.
std::shared_ptr<chart::Workbook> exportedWorkbook(const std::vector<QVariantMap>& records);

/// The content of one part of a zip file; empty when the part is missing.
QByteArray zipPart(const QString& path, const QString& name);
/// The names of the parts of a zip file, in file order.
QStringList zipParts(const QString& path);

/// Runs /usr/bin/python3 with a script of this folder; stdout, or an empty array with
/// `error` set when it fails.
QByteArray runPython(const QString& script, const QStringList& arguments, QString* error);
