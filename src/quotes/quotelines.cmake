# The lines of one quote: the line record and its pricing rules without widgets, the calls,
# the lines grid, the price-list page and the window that holds them with the picker.
target_sources(qv_quotes PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/QuoteLineRecord.h ${CMAKE_CURRENT_LIST_DIR}/QuoteLineRecord.cpp
    ${CMAKE_CURRENT_LIST_DIR}/QuoteLinePricing.h ${CMAKE_CURRENT_LIST_DIR}/QuoteLinePricing.cpp
    ${CMAKE_CURRENT_LIST_DIR}/QuoteLineCalls.h ${CMAKE_CURRENT_LIST_DIR}/QuoteLineCalls.cpp
    ${CMAKE_CURRENT_LIST_DIR}/QuoteLinesGrid.h ${CMAKE_CURRENT_LIST_DIR}/QuoteLinesGrid.cpp
    ${CMAKE_CURRENT_LIST_DIR}/QuoteLinePricePage.h ${CMAKE_CURRENT_LIST_DIR}/QuoteLinePricePage.cpp
    ${CMAKE_CURRENT_LIST_DIR}/QuoteLinesWindow.h ${CMAKE_CURRENT_LIST_DIR}/QuoteLinesWindow.cpp
)
