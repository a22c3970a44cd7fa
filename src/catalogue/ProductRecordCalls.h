#pragma once

// The procedure calls, texts and rules of the product input page that need no widgets and
// no database: the one place where their arguments and sentences are put together.

#include <QRect>
#include <QSize>
#include <QString>

#include <ProcCall.h>
#include <StoredPicture.h>

namespace qv::catalogue {

// DatiProdotto / DatiImagesProdotto / DatiImagesProdottoPreview id: the editable rows of
// one product (none for the id of a product still to be created).
ProcCall productRowCall(const QString &id);
ProcCall coverRowCall(const QString &id);
ProcCall previewRowCall(const QString &id);
// CheckCodProdotto code, id, operator: one row, OkCodice and the other product's txDescProdotto.
ProcCall productCodeCheckCall(const QString &code, const QString &id, const QString &operatorName);
// RefreshProdottoInDettagliPrev id, operator.
ProcCall refreshInOpenQuotesCall(const QString &id, const QString &operatorName);
// The active suppliers, the default one first.
ProcCall supplierListCall();

// The code as it is stored: without surrounding blanks; empty means no code (null), and a
// code of blanks alone is no code either, so it is never checked nor stored as blanks.
QString StoredProductCode(const QString &typed);

// Refusal when both kind flags are set.
QString ProductKindsMessage();
// Question when the code already belongs to another product.
QString DuplicateCodeQuestion(const QString &otherDescription);

// Where the input page goes in a client area: 85 % of it, never below the designed size,
// centred; a page larger than the area starts at its top left corner so its title and
// fields stay reachable.
QRect InputPagePlacement(const QSize &clientArea, const QSize &designedSize);

// The cover stored for every documentation: drawn here, the same bytes each time.
const StoredPicture &DocumentationCover();

} // namespace qv::catalogue
