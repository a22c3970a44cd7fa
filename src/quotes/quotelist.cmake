# The quote list with its filters and its header page.
target_sources(qv_quotes PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/QuoteCalls.h ${CMAKE_CURRENT_LIST_DIR}/QuoteCalls.cpp
    ${CMAKE_CURRENT_LIST_DIR}/QuoteList.h ${CMAKE_CURRENT_LIST_DIR}/QuoteList.cpp
    ${CMAKE_CURRENT_LIST_DIR}/QuoteCustomerFilterPanel.h
    ${CMAKE_CURRENT_LIST_DIR}/QuoteCustomerFilterPanel.cpp
    ${CMAKE_CURRENT_LIST_DIR}/QuoteFilterPanel.h ${CMAKE_CURRENT_LIST_DIR}/QuoteFilterPanel.cpp
    ${CMAKE_CURRENT_LIST_DIR}/QuoteInputPage.h ${CMAKE_CURRENT_LIST_DIR}/QuoteInputPage.cpp
    ${CMAKE_CURRENT_LIST_DIR}/QuotesWindow.h ${CMAKE_CURRENT_LIST_DIR}/QuotesWindow.cpp
)
