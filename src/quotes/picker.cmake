# The product picker of the quote lines window: its calls and rows without widgets, its
# filters, and the product sheet previews the quote windows open.
target_sources(qv_quotes PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/PickerCalls.h ${CMAKE_CURRENT_LIST_DIR}/PickerCalls.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PickerRows.h ${CMAKE_CURRENT_LIST_DIR}/PickerRows.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PickerFilterPanel.h ${CMAKE_CURRENT_LIST_DIR}/PickerFilterPanel.cpp
    ${CMAKE_CURRENT_LIST_DIR}/QuoteSheetPreview.h ${CMAKE_CURRENT_LIST_DIR}/QuoteSheetPreview.cpp
)
