#pragma once

// Pieces the demo loaders share: batched inserts and the description of the demo catalogue.

#include "DemoPictures.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <Session.h>

namespace qv::server {

// Rows with the columns given, several per statement; rows whose key is taken are skipped.
void insertDemoRows(Session &session,
                    const QString &table,
                    const QStringList &columns,
                    const QList<QVariantList> &rows);

struct DemoDescribedProduct
{
    QString id;
    QString code;
    QString description;
    DemoArtwork artwork;
    bool accessory = false;
    bool documentation = false;
    QString digits; // the size on the nameplate: DN, kW, stages…
};

// Sheets, paragraphs, texts, drawings, tables and links for each product that has no
// description yet; the same rows and pictures on every run.
void loadDemoDescriptions(Session &session, const QList<DemoDescribedProduct> &products);

} // namespace qv::server
