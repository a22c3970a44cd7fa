#pragma once

// The pictures of the price-list window, by the index its list and menus use.

#include <QList>
#include <QPixmap>

namespace qv {

enum PriceListPicture {
    PicUsatoInPreventivi = 0,
    PicSchedeValorizzate = 1,
    PicSchedeNonValorizzate = 2,
    PicInformazioni = 3,
    PicNodoProdotto = 4,
    PicNodoParagrafo = 5,
    PicNodoSottoparagrafo = 6,
    PicQuantitaVariate = 7,
    PicQuantitaInvariate = 8,
};
// Nine pictures of 24 by 24 pixels.
const QList<QPixmap> &PriceListPictures();

} // namespace qv
