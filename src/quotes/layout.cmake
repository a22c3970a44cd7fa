# The quote document window: the layout choice, the composed document with its page bar,
# the PDF export and the way to the quote's folder. The document's data comes from
# qv_quotedoc.
target_sources(qv_quotes PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/QuoteLayoutCalls.h ${CMAKE_CURRENT_LIST_DIR}/QuoteLayoutCalls.cpp
    ${CMAKE_CURRENT_LIST_DIR}/QuoteLayoutWindow.h ${CMAKE_CURRENT_LIST_DIR}/QuoteLayoutWindow.cpp
)
