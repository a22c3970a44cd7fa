# A quote line's own description: its calls and preview report without widgets, the sheet
# and quantity panels, and the window that holds the tree and the preview.
target_sources(qv_quotes PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/QuoteLineDetailCalls.h ${CMAKE_CURRENT_LIST_DIR}/QuoteLineDetailCalls.cpp
    ${CMAKE_CURRENT_LIST_DIR}/QuoteLineDetailPanels.h ${CMAKE_CURRENT_LIST_DIR}/QuoteLineDetailPanels.cpp
    ${CMAKE_CURRENT_LIST_DIR}/QuoteLineDetailWindow.h ${CMAKE_CURRENT_LIST_DIR}/QuoteLineDetailWindow.cpp
)
