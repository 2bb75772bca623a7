// The factory, interface queries and reference counts of the point cloud object, and what a
// fresh object answers.
#include <gtest/gtest.h>

#include <algorithm>

#include "nubo_object.h"

namespace {

using nubo_test::newPointCloud;

// The factory makes a point cloud only for IID_IQrlPointCloud: a null out pointer or a null id
// gives E_INVALIDARG, and IUnknown gives E_NOINTERFACE.
TEST(PointCloudFactory, HandsOutIndependentObjectsForTheInterfaceIdOnly)
{
    EXPECT_EQ(qrlNuboAllocIntf(&IID_IQrlPointCloud, nullptr), E_INVALIDARG);

    // The out pointer starts at a non-null value so that the check after the refusal shows the
    // factory clears it.
    void* out = &out;
    EXPECT_EQ(qrlNuboAllocIntf(nullptr, &out), E_INVALIDARG);
    EXPECT_EQ(out, nullptr);
    out = &out;
    EXPECT_EQ(qrlNuboAllocIntf(&IID_IUnknown, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);

    void* first = nullptr;
    void* second = nullptr;
    // Each allocation is a distinct object holding one reference, so a single Release of each
    // brings its count to 0.
    ASSERT_EQ(qrlNuboAllocIntf(&IID_IQrlPointCloud, &first), S_OK);
    ASSERT_EQ(qrlNuboAllocIntf(&IID_IQrlPointCloud, &second), S_OK);
    EXPECT_NE(first, second);
    EXPECT_EQ(static_cast<IQrlPointCloud*>(first)->Release(), 0u);
    EXPECT_EQ(static_cast<IQrlPointCloud*>(second)->Release(), 0u);
}

TEST(PointCloudObject, CountsReferencesAndAnswersOnlyIUnknown)
{
    void* out = nullptr;
    ASSERT_EQ(qrlNuboAllocIntf(&IID_IQrlPointCloud, &out), S_OK);
    IQrlPointCloud* cloud = static_cast<IQrlPointCloud*>(out);

    EXPECT_EQ(cloud->QueryInterface(IID_IUnknown, nullptr), E_INVALIDARG);
    // The pointer starts non-null again so that the refused query can be seen to null it.
    void* queried = &queried;
    EXPECT_EQ(cloud->QueryInterface(IID_IQrlPointCloud, &queried), E_NOINTERFACE);
    EXPECT_EQ(queried, nullptr);
    ASSERT_EQ(cloud->QueryInterface(IID_IUnknown, &queried), S_OK);
    EXPECT_EQ(queried, static_cast<IUnknown*>(cloud));

    // The count is 3: one from the factory, one from the IUnknown query and one from this AddRef.
    // The three releases that follow take it down to 2, 1 and 0.
    EXPECT_EQ(cloud->AddRef(), 3u);  // factory, query, this one
    EXPECT_EQ(cloud->Release(), 2u);
    EXPECT_EQ(static_cast<IUnknown*>(queried)->Release(), 1u);
    EXPECT_EQ(cloud->Release(), 0u);
}

TEST(PointCloudObject, FreshObjectHoldsNothing)
{
    auto cloud = newPointCloud();
    ASSERT_TRUE(cloud);
    // With no grid open, closing answers S_FALSE rather than an error.
    EXPECT_EQ(cloud->ClosePointCloudFile(), S_FALSE);
    EXPECT_EQ(cloud->PointCloudFileIsOpen(), 0);
    EXPECT_EQ(cloud->CalibrationDataIsLoaded(0), 0);
    EXPECT_EQ(cloud->GetCalibrationData(u'U'), nullptr);

    char serial[65];
    // All 65 bytes are filled with 'x' so the count below shows the whole buffer is zeroed, not
    // just its first byte.
    std::fill(std::begin(serial), std::end(serial), 'x');
    EXPECT_EQ(cloud->GetSerialNumberFromPointCloudFile(serial), 0);
    EXPECT_EQ(std::count(std::begin(serial), std::end(serial), 0), 65);
    EXPECT_EQ(cloud->GetSerialNumberFromPointCloudFile(nullptr), 0);

    // The outputs start at 1 so the checks show they are set to zero rather than left alone.
    double lat = 1, lon = 1, alt = 1;
    EXPECT_EQ(cloud->GetGPSCoordinates(&lat, &lon, &alt), 0);
    EXPECT_EQ(lat, 0.0);
    EXPECT_EQ(lon, 0.0);
    EXPECT_EQ(alt, 0.0);
    EXPECT_EQ(cloud->GetGPSCoordinates(nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(cloud->SetReferenceImageForColorCalibration(nullptr), S_OK);
}

TEST(PointCloudObject, RefusesMissingArguments)
{
    auto cloud = newPointCloud();
    ASSERT_TRUE(cloud);
    EXPECT_EQ(cloud->LoadCalibrationFiles(nullptr), E_INVALIDARG);
    EXPECT_EQ(cloud->OpenPointCloudFile(nullptr, nullptr), E_INVALIDARG);
    // Empty and whitespace-only names are refused as bad arguments, while a missing file gives
    // E_FAIL and leaves nothing open.
    EXPECT_EQ(cloud->OpenPointCloudFile(u"", nullptr), E_INVALIDARG);
    EXPECT_EQ(cloud->OpenPointCloudFile(u" \t\r\n", nullptr), E_INVALIDARG);
    EXPECT_EQ(cloud->OpenPointCloudFile(u"/no/such/folder/station.q4s", nullptr), E_FAIL);
    EXPECT_EQ(cloud->PointCloudFileIsOpen(), 0);
}

} // namespace
