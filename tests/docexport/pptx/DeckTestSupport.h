#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

using TDeckParts = std::vector<std::pair<QString, QByteArray>>;

// The parts of our template deck, as kept in the source data folder, in
// package order.
TDeckParts TemplateParts();
// Writes a package of the parts, in their order.
void WritePackage(const QString& fileName, const TDeckParts& parts);
QByteArray& PartOf(TDeckParts& parts, const QString& name);
void RemovePart(TDeckParts& parts, const QString& name);
// The entry names and one entry of a package.
QStringList PackageEntries(const QString& fileName);
QByteArray PackageEntry(const QString& fileName, const QString& name);
// A small PNG picture.
QByteArray SmallPng(int width = 64, int height = 32);
