# The new-company guide: its host window, its pages (company, tax person, user login, agency)
# and the installation's code lists they offer.
target_sources(company PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/f_BaseGuideFrame.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_GuideDataFiles.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_GuidePageAgency.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_GuidePageCompany.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_GuidePageTaxPerson.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_GuidePageUserLogin.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_GuideSettings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_NewCompanyGuide.cpp
)
target_link_libraries(company PUBLIC uikit)
