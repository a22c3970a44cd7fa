# The report engine: expressions, report files, layout, painting, PDF, the render command.
qv_add_test(tst_report_expr SOURCES tst_report_expr.cpp LIBS qv_report)
qv_add_test(tst_report GUI SOURCES tst_report.cpp LIBS qv_report)
target_compile_definitions(tst_report PRIVATE QV_CLI_PATH="$<TARGET_FILE:quovanta-cli>")
add_dependencies(tst_report quovanta-cli)
