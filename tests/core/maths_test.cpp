// Tests of the maths library: the fixed tables against values computed independently, the
// row-vector conventions, the degenerate inputs and the random walks.
#include "core/maths.h"

#include <cmath>
#include <ctime>
#include <gtest/gtest.h>
#include <string>

namespace {

constexpr float kPi = 3.14159274f; // pi rounded to float

class Maths : public testing::Test {
protected:
    void SetUp() override { MathTables::Build(); }
};

void ExpectNear(const Vec3 &actual, const Vec3 &expected, float tolerance)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

void ExpectNear(const Quaternion &actual, const Quaternion &expected, float tolerance)
{
    EXPECT_NEAR(actual.w, expected.w, tolerance);
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

void ExpectNear(const Matrix &actual, const Matrix &expected, float tolerance)
{
    for (int k = 0; k < 16; ++k) {
        SCOPED_TRACE(k);
        EXPECT_NEAR(actual.m[k], expected.m[k], tolerance);
    }
}

// ---------------------------------------------------------------------------------------------
// Tables

TEST_F(Maths, TableEntriesMatchAnIndependentComputation)
{
    // Expected values come from a python3 reimplementation of the table recipe (the
    // congruence 214013 / 2531011 from state 0, five outputs per entry, float32 rounding of
    // every step via struct.pack('<f'), libm sin/cos/tan/atan2 in double rounded to float),
    // printed with 9 significant digits, so they must match exactly.
    struct IntCase {
        const char *name;
        int actual;
        int expected;
    };
    const IntCase ints[] = {
        { "integer[0]", MathTables::Integer[0], 38 },
        { "integer[1]", MathTables::Integer[1], 11797 },
        { "integer[45]", MathTables::Integer[45], 31695 },
        { "integer[255]", MathTables::Integer[255], 169 },
    };
    for (const IntCase &c : ints) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.actual, c.expected);
    }

    struct FloatCase {
        const char *name;
        float actual;
        float expected;
    };
    const FloatCase floats[] = {
        { "float[0]", MathTables::Float[0], -0.69411767f },
        { "float[45]", MathTables::Float[45], -0.36470589f },
        { "float[255]", MathTables::Float[255], -0.34117648f },
        { "unit vector[0].x", MathTables::UnitVector[0].x, 0.19432272f },
        { "unit vector[0].y", MathTables::UnitVector[0].y, 0.0454797857f },
        { "unit vector[0].z", MathTables::UnitVector[0].z, 0.979882717f },
        { "unit vector[255].x", MathTables::UnitVector[255].x, -0.500455022f },
        { "unit vector[255].y", MathTables::UnitVector[255].y, 0.391829163f },
        { "unit vector[255].z", MathTables::UnitVector[255].z, 0.772019804f },
        { "sine[1]", MathTables::Sine[1], 0.0122715384f },
        { "sine[64]", MathTables::Sine[64], 0.707106769f },
        { "cosine[472]", MathTables::Cosine[472], 0.881921351f },
        { "sine[472]", MathTables::Sine[472], -0.471396536f },
        // 128 x 0.012271847 rounds to just above pi/2, hence the large negative tangent.
        { "tangent[128]", MathTables::Tangent[128], -22877332.0f },
        { "tangent[511]", MathTables::Tangent[511], -0.0122723226f },
        { "atan[0][0]", MathTables::ArcTangent[0][0], -2.3561945f },
        { "atan[0][15]", MathTables::ArcTangent[0][15], kPi },
        { "atan[15][15]", MathTables::ArcTangent[15][15], 0.0f },
        { "atan[15][31]", MathTables::ArcTangent[15][31], 1.57079637f },
        { "atan[20][7]", MathTables::ArcTangent[20][7], -1.01219702f },
    };
    for (const FloatCase &c : floats) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.actual, c.expected);
    }
}

TEST_F(Maths, BuildTwiceChangesNothing)
{
    Random::Seed(7);
    MathTables::Build();
    EXPECT_TRUE(MathTables::IsBuilt());
    EXPECT_EQ(Random::Cursor(), 7);
    EXPECT_EQ(MathTables::Integer[0], 38);
}

// ---------------------------------------------------------------------------------------------
// Fast trigonometry

TEST_F(Maths, FastTrigIndexTruncatesTowardZeroThenWraps)
{
    struct Case {
        const char *name;
        float angle;
        int index; // (int)(angle x 81.48733) & 511, worked out in float32
    };
    const Case cases[] = {
        { "zero", 0.0f, 0 },
        { "half", 0.5f, 40 },
        { "minus half: -40 & 511, not 471", -0.5f, 472 },
        { "small negative truncates to 0", -0.01f, 0 },
        { "quarter turn", 1.5707964f, 128 },
        { "full turn wraps", 6.2831855f, 0 },
        { "many turns", 100.0f, 468 },
        { "too large for an int", 1e30f, 0 },
        { "not a number", std::nanf(""), 0 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        float s = 2.0f;
        float co = 2.0f;
        EXPECT_EQ(SinCosFast(s, co, c.angle), c.index);
        EXPECT_EQ(s, MathTables::Sine[c.index]);
        EXPECT_EQ(co, MathTables::Cosine[c.index]);
        EXPECT_EQ(SinFast(c.angle), MathTables::Sine[c.index]);
        EXPECT_EQ(CosFast(c.angle), MathTables::Cosine[c.index]);
    }

    // 16-bit angles: 65536 is a full turn, so 16384 is a quarter (index 128).
    const std::uint16_t angles16[] = { 0, 16384, 65535 };
    const int index16[] = { 0, 128, 511 };
    for (int i = 0; i < 3; ++i) {
        float s;
        float co;
        SinCosFast16(angles16[i], s, co);
        EXPECT_EQ(s, MathTables::Sine[index16[i]]);
        EXPECT_EQ(co, MathTables::Cosine[index16[i]]);
    }
}

TEST_F(Maths, Atan2FastReadsTheGrid)
{
    struct Case {
        const char *name;
        float a;
        float b;
        float expected; // atan2(a, b) at the grid point chosen
    };
    const Case cases[] = {
        { "along +x: row 30, column 15", 0.0f, 1.0f, 0.0f },
        { "along +y: row 15, column 30", 1.0f, 0.0f, 1.57079637f },
        { "along -x: row 0, column 15", 0.0f, -1.0f, kPi },
        { "corner: row 0, column 0", -1.0f, -1.0f, -2.3561945f },
        { "near the diagonal", 0.5f, 0.5f, 0.785398185f },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Atan2Fast(c.a, c.b), c.expected);
    }
}

// ---------------------------------------------------------------------------------------------
// Vectors

TEST_F(Maths, NormaliseLeavesTinyVectorsAlone)
{
    struct Case {
        const char *name;
        Vec3 v;
        Vec3 expected;
    };
    const Case cases[] = {
        { "zero stays zero", { 0, 0, 0 }, { 0, 0, 0 } },
        // 1e-6f squared is exactly 1e-12f: not above the threshold.
        { "squared length exactly 1e-12", { 1e-6f, 0, 0 }, { 1e-6f, 0, 0 } },
        { "squared length 7.5e-13", { 5e-7f, 5e-7f, 5e-7f }, { 5e-7f, 5e-7f, 5e-7f } },
        // 7.0710683e-7f squared twice is 1.0000001e-12f, the next float above the threshold.
        { "squared length just above", { 7.0710683e-7f, 7.0710683e-7f, 0 },
            { 0.70710677f, 0.70710677f, 0 } },
        { "3-4-5", { 3, 0, 4 }, { 0.6f, 0, 0.8f } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Vec3 v = c.v;
        v.Normalise();
        ExpectNear(v, c.expected, 2e-7f);
        Vec3 w = c.v;
        w.SetLength(10.0f);
        ExpectNear(w, c.v == c.expected ? c.v : c.expected * 10.0f, 2e-6f);
    }

    Vec2 tiny { 1e-6f, 0 };
    tiny.Normalise();
    EXPECT_EQ(tiny, (Vec2 { 1e-6f, 0 }));
    Vec2 v2 { 3, 4 };
    v2.Normalise();
    EXPECT_FLOAT_EQ(v2.x, 0.6f);
    EXPECT_FLOAT_EQ(v2.y, 0.8f);
}

TEST_F(Maths, AngleToHandlesZeroParallelAndOpposite)
{
    struct Case {
        const char *name;
        Vec3 a;
        Vec3 b;
        float expected;
    };
    // For (0.1, 0.1, 0.1) against itself or a multiple, float rounding gives a cosine of
    // 1.0000001 (found with a float32 python search), where an unclamped acos returns NaN.
    const Case cases[] = {
        { "zero vector first", { 0, 0, 0 }, { 1, 2, 3 }, 0.0f },
        { "zero vector second", { 1, 2, 3 }, { 0, 0, 0 }, 0.0f },
        { "parallel, itself", { 0.1f, 0.1f, 0.1f }, { 0.1f, 0.1f, 0.1f }, 0.0f },
        { "parallel, a multiple", { 0.1f, 0.1f, 0.1f }, { 0.2f, 0.2f, 0.2f }, 0.0f },
        { "anti-parallel", { 0.1f, 0.1f, 0.1f }, { -0.1f, -0.1f, -0.1f }, kPi },
        { "perpendicular", { 1, 0, 0 }, { 0, 3, 0 }, 1.57079637f },
        { "45 degrees", { 2, 0, 0 }, { 1, 1, 0 }, 0.785398185f },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FLOAT_EQ(c.a.AngleTo(c.b), c.expected);
    }
}

TEST_F(Maths, VectorHelpers)
{
    const Vec3 a { 1, 2, 3 };
    const Vec3 b { -2, 0.5f, 1 };
    EXPECT_FLOAT_EQ(Dot(a, b), 2.0f);
    // Right-handed: X x Y = Z.
    EXPECT_EQ(Cross(Vec3::UnitX, Vec3::UnitY), Vec3::UnitZ);
    EXPECT_EQ(Cross(a, b), (Vec3 { 0.5f, -7.0f, 4.5f }));
    EXPECT_FLOAT_EQ(a.Distance(b), std::sqrt(9.0f + 2.25f + 4.0f));
    Vec3 projected;
    a.ProjectOnto(projected, Vec3::UnitY);
    EXPECT_EQ(projected, (Vec3 { 0, 2, 0 }));
    EXPECT_FLOAT_EQ((Vec2 { 1, 1 }).Distance(Vec2 { 4, 5 }), 5.0f);
}

// ---------------------------------------------------------------------------------------------
// Matrices and conventions

TEST_F(Maths, FromQuaternionMatchesRodrigues)
{
    // The rotation matrices were computed with python3 from Rodrigues' formula
    // R = I cos t + sin t [k]x + (1 - cos t) k k^T (column-vector form), using the axis and
    // angle of the float-rounded quaternion. Its rows equal m0..m10 in row order.
    struct Case {
        const char *name;
        Quaternion q;
        float rows[9];
    };
    const Case cases[] = {
        { "identity", { 1, 0, 0, 0 }, { 1, 0, 0, 0, 1, 0, 0, 0, 1 } },
        // w = -1 takes the turn-about-Y path with b = 0: identity as well.
        { "minus identity", { -1, 0, 0, 0 }, { 1, 0, 0, 0, 1, 0, 0, 0, 1 } },
        { "0.8 about Y", { 0.921060979f, 0, 0.389418334f, 0 },
            { 0.696706712f, 0, 0.717356088f, 0, 1, 0, -0.717356088f, 0, 0.696706712f } },
        { "0.7 about (1, 2, 3)", { 0.939372718f, 0.0916432962f, 0.183286592f, 0.274929881f },
            { 0.781639174f, -0.482929279f, 0.394739805f, 0.550117228f, 0.832030136f, -0.0713925015f,
                -0.293957884f, 0.272956343f, 0.916015064f } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Matrix m = Matrix::ZeroMatrix;
        m.FromQuaternion(c.q);
        Matrix expected;
        for (int r = 0; r < 3; ++r) {
            for (int col = 0; col < 3; ++col) {
                expected.m[r * 4 + col] = c.rows[r * 3 + col];
            }
        }
        ExpectNear(m, expected, 1e-6f);
    }
}

TEST_F(Maths, RowVectorsApplyTheInverseOfTheRightHandedTurn)
{
    // p' = p M with M laid out as the column-form rotation: a quarter turn about +Z takes X to
    // -Y (the right-handed turn would give +Y).
    Vec3 v = Vec3::UnitX;
    v.Rotate(Quaternion::FromAxisAngle(1.5707964f, Vec3::UnitZ));
    ExpectNear(v, Vec3 { 0, -1, 0 }, 1e-6f);

    // The turns about Y and Z agree with the quaternion of the same angle; the turn about X
    // has the opposite sense (y' = y cos a - z sin a), so it matches the quaternion of -a.
    struct Case {
        const char *name;
        void (Matrix::*turn)(float);
        Vec3 axis;
        float sign;
    };
    const Case cases[] = {
        { "X", &Matrix::RotateX, Vec3::UnitX, -1.0f },
        { "Y", &Matrix::RotateY, Vec3::UnitY, 1.0f },
        { "Z", &Matrix::RotateZ, Vec3::UnitZ, 1.0f },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Matrix euler;
        (euler.*c.turn)(0.6f);
        Matrix fromQ;
        fromQ.FromQuaternion(Quaternion::FromAxisAngle(c.sign * 0.6f, c.axis));
        ExpectNear(euler, fromQ, 1e-6f);
    }
    // The vector turns follow the matrix turns.
    Vec3 x { 0.3f, 1, 2 };
    Vec3 viaMatrix;
    Matrix turnX;
    turnX.RotateX(0.6f);
    turnX.RotateVector(x, viaMatrix);
    x.RotateX(0.6f);
    ExpectNear(x, viaMatrix, 1e-6f);
    Vec3 y { 0.3f, 1, 2 };
    Matrix turnY;
    turnY.RotateY(0.6f);
    turnY.RotateVector(y, viaMatrix);
    y.RotateY(0.6f);
    ExpectNear(y, viaMatrix, 1e-6f);
}

TEST_F(Maths, MultiplyAppliesTheSecondMatrixFirst)
{
    // Expected = b x a, an ordinary product computed with python3.
    const Matrix a { { 1, 2, 0, 0, 0, 1, 3, 0, 4, 0, 1, 0, 5, 6, 7, 1 } };
    const Matrix b { { 2, 0, 1, 0, 1, 3, 0, 0, 0, 1, 2, 0, -1, 2, -3, 1 } };
    Matrix product;
    product.Multiply(a, b);
    EXPECT_EQ(product, (Matrix { { 6, 4, 1, 0, 1, 5, 9, 0, 8, 1, 5, 0, -8, 6, 10, 1 } }));

    // Scale by 2 then move by 10 along x: (1, 1, 1) -> (12, 2, 2); the other order gives 22.
    Matrix move;
    move.FromTranslation({ 10, 0, 0 });
    Matrix scale;
    scale.ScaleXYZ(2, 2, 2);
    Matrix both;
    both.Multiply(move, scale);
    Vec3 p;
    both.TransformPoint({ 1, 1, 1 }, p);
    EXPECT_EQ(p, (Vec3 { 12, 2, 2 }));
}

TEST_F(Maths, InvertRigidMatchesAGeneralInverse)
{
    Matrix m;
    m.FromQuaternion({ 0.939372718f, 0.0916432962f, 0.183286592f, 0.274929881f });
    m.m[12] = 10;
    m.m[13] = -20;
    m.m[14] = 30;
    Matrix inverse = m;
    inverse.InvertRigid();
    // Gauss-Jordan inverse of the Rodrigues matrix with that translation, from python3.
    const Matrix expected { { 0.781639174f, 0.550117228f, -0.293957884f, 0, -0.482929279f,
        0.832030136f, 0.272956343f, 0, 0.394739805f, -0.0713925015f, 0.916015064f, 0, -29.3171715f,
        13.2812055f, -19.0817462f, 1 } };
    ExpectNear(inverse, expected, 2e-5f);

    const Vec3 p { 3, -4, 5 };
    Vec3 there;
    m.TransformPoint(p, there);
    Vec3 back;
    m.InverseTransformPoint(there, back);
    ExpectNear(back, p, 1e-5f);
    inverse.TransformPoint(there, back);
    ExpectNear(back, p, 1e-5f);
    Vec3 v;
    m.RotateVector(p, v);
    m.RotateVectorTransposed(v, back);
    ExpectNear(back, p, 1e-5f);
}

TEST_F(Maths, ProjectPoint)
{
    // A perspective view: w = z, depth 0 at the near plane (1) and 1 at the far plane (4096).
    const float q = 4096.0f / 4095.0f;
    Matrix view = Matrix::ZeroMatrix;
    view.m[0] = 1;
    view.m[5] = 1;
    view.m[10] = q;
    view.m[11] = 1;
    view.m[14] = -q;
    struct Case {
        const char *name;
        Vec3 p;
        float k;
        Vec3 out;
    };
    const Case cases[] = {
        { "visible", { 2, 3, 10 }, 0.1f, { 0.2f, 0.3f, 0.9f * q } },
        { "behind the viewer", { 2, 3, -5 }, 0, { 0, 0, 0 } },
        { "at the eye", { 2, 3, 0 }, 0, { 0, 0, 0 } },
        { "before the near plane", { 2, 3, 0.5f }, 0, { 0, 0, 0 } },
        { "beyond the far plane", { 2, 3, 5000 }, 0, { 0, 0, 0 } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Vec3 out { 9, 9, 9 };
        EXPECT_FLOAT_EQ(view.ProjectPoint(c.p, out), c.k);
        ExpectNear(out, c.out, 1e-6f);
    }
}

TEST_F(Maths, PlaceOnSphereMovesAlongTheDirection)
{
    // FromDirection turns the Y axis onto v, so placing at radius 1100 lands at 1100 v.
    const Vec3 directions[]
        = { { 1, 0, 0 }, { 0, 0, -1 }, { 0.6f, 0.8f, 0 }, { -0.48f, 0.6f, 0.64f } };
    for (const Vec3 &v : directions) {
        SCOPED_TRACE(testing::Message() << v.x << ", " << v.y << ", " << v.z);
        Quaternion q;
        q.FromDirection(v);
        Matrix placed;
        placed.PreRotateMoveY(Matrix::IdentityMatrix, q, 1100.0f);
        Vec3 at;
        placed.GetTranslation(at);
        ExpectNear(at, v * 1100.0f, 1e-3f);

        MatrixStack stack;
        stack.PushPlaceOnSphere(q, 1100.0f);
        ExpectNear(stack.TopMatrix(), placed, 1e-6f);
    }
}

// ---------------------------------------------------------------------------------------------
// Matrix stack

TEST_F(Maths, PopClearsOnlyThePoppedScaleBits)
{
    MatrixStack stack;
    stack.PushScale(2.0f);
    stack.PushScaleXYZ({ 1, 2, 3 });
    stack.PushScale(0.5f);
    EXPECT_EQ(stack.ScaleMask, 0b1110u);
    stack.Dirty = false;
    stack.Pop(2);
    EXPECT_EQ(stack.Top, 1);
    EXPECT_EQ(stack.ScaleMask, 0b0010u);
    EXPECT_TRUE(stack.Dirty);
    stack.Pop(1);
    EXPECT_EQ(stack.ScaleMask, 0u);
}

TEST_F(Maths, StackPushes)
{
    MatrixStack stack;
    EXPECT_EQ(stack.Top, 0);
    EXPECT_TRUE(stack.Dirty);
    EXPECT_EQ(stack.TopMatrix(), Matrix::IdentityMatrix);

    // From the base, a translation is stored as is.
    stack.Dirty = false;
    stack.PushTranslate({ 10, 0, 0 });
    EXPECT_TRUE(stack.Dirty);
    Matrix expected;
    expected.FromTranslation({ 10, 0, 0 });
    EXPECT_EQ(stack.TopMatrix(), expected);

    // A pushed matrix acts before the levels below it: scale, then move.
    Matrix scale;
    scale.Scale(2.0f);
    stack.PushMultiply(scale);
    Vec3 p;
    stack.TopMatrix().TransformPoint({ 1, 1, 1 }, p);
    EXPECT_EQ(p, (Vec3 { 12, 2, 2 }));
    EXPECT_EQ(stack.Top, 2);
    EXPECT_EQ(stack.ScaleMask, 0u); // only the scale pushes mark their level

    // Moves go along the top's own axes (here scaled by 2).
    stack.PushMoveY(3.0f);
    stack.TopMatrix().TransformPoint({ 0, 0, 0 }, p);
    EXPECT_EQ(p, (Vec3 { 10, 6, 0 }));

    stack.Load(scale);
    EXPECT_EQ(stack.Top, 1);
    EXPECT_EQ(stack.TopMatrix(), scale);

    // Below the base (top -1) a push stores its matrix itself at level 0.
    stack.Reset();
    stack.Pop(1);
    EXPECT_EQ(stack.Top, -1);
    stack.PushMultiply(scale);
    EXPECT_EQ(stack.Top, 0);
    EXPECT_EQ(stack.Levels[0], scale);
}

// ---------------------------------------------------------------------------------------------
// Quaternions

TEST_F(Maths, FromDirectionOfVerticals)
{
    struct Case {
        const char *name;
        Vec3 v;
        Quaternion expected;
    };
    const Case cases[] = {
        { "up", { 0, 1, 0 }, { 1, 0, 0, 0 } },
        { "down", { 0, -1, 0 }, { -1, 0, 0, 0 } },
        { "far down", { 0, -5, 0 }, { -1, 0, 0, 0 } },
        { "zero counts as up", { 0, 0, 0 }, { 1, 0, 0, 0 } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Quaternion q { 0.5f, 0.5f, 0.5f, 0.5f };
        q.FromDirection(c.v);
        EXPECT_EQ(q, c.expected);
    }
}

TEST_F(Maths, FromToTurnsAOntoB)
{
    struct Case {
        const char *name;
        Vec3 a;
        Vec3 b;
    };
    const Case cases[] = {
        { "X to Y", { 1, 0, 0 }, { 0, 1, 0 } },
        { "general", { 1, 2, 3 }, { -2, 0.5f, 1 } },
        { "obtuse", { 1, 0, 0 }, { -1, 0.1f, 0 } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Quaternion q;
        q.FromTo(c.a, c.b);
        Vec3 turned = c.a;
        turned.Rotate(q);
        turned.Normalise();
        Vec3 goal = c.b;
        goal.Normalise();
        ExpectNear(turned, goal, 1e-5f);
    }

    // Parallel vectors whose rounded cosine exceeds 1: no turn, and no NaN.
    Quaternion parallel;
    parallel.FromTo({ 0.1f, 0.1f, 0.1f }, { 0.2f, 0.2f, 0.2f });
    EXPECT_EQ(parallel, Quaternion::Identity);
    Quaternion opposite;
    opposite.FromTo({ 0.1f, 0.1f, 0.1f }, { -0.1f, -0.1f, -0.1f });
    EXPECT_FALSE(std::isnan(opposite.w) || std::isnan(opposite.x) || std::isnan(opposite.y)
        || std::isnan(opposite.z));
}

TEST_F(Maths, QuaternionTurnsAndBlends)
{
    // From the identity, the turn about an axis is the axis-angle quaternion.
    Quaternion qx;
    qx.RotateX(0.8f);
    ExpectNear(qx, Quaternion::FromAxisAngle(0.8f, Vec3::UnitX), 1e-7f);
    Quaternion qy;
    qy.RotateY(0.8f);
    ExpectNear(qy, Quaternion::FromAxisAngle(0.8f, Vec3::UnitY), 1e-7f);
    // Turns compose: X by 0.3 then 0.5 is X by 0.8.
    Quaternion twice;
    twice.RotateX(0.3f);
    twice.RotateX(0.5f);
    ExpectNear(twice, qx, 1e-6f);

    // The fast form reads the tables at half the angle: 0.5 x 81.48733 gives index 40.
    Quaternion fast;
    fast.SetAxisAngleFast(1.0f, Vec3::UnitZ);
    EXPECT_EQ(fast.w, MathTables::Cosine[40]);
    EXPECT_EQ(fast.z, MathTables::Sine[40]);

    // The normalised midpoint of two turns about one axis is the half turn.
    Quaternion blend;
    blend.Nlerp(Quaternion::FromAxisAngle(1.0f, Vec3::UnitZ), 0.5f);
    ExpectNear(blend, Quaternion::FromAxisAngle(0.5f, Vec3::UnitZ), 1e-6f);

    Quaternion tiny { 1e-13f, 0, 0, 0 };
    tiny.Normalise();
    EXPECT_EQ(tiny, (Quaternion { 1e-13f, 0, 0, 0 }));
}

// ---------------------------------------------------------------------------------------------
// Random walks

TEST_F(Maths, SeedMasksLogsAndAdvancesBeforeReading)
{
    testing::internal::CaptureStdout();
    Random::Seed(300);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Rand seed: 44\n");
    // 300 & 255 = 44; the cursor moves to 45 before the read.
    EXPECT_EQ(Random::Cursor(), 44);
    EXPECT_EQ(Random::Int(), MathTables::Integer[45]);
    EXPECT_EQ(Random::Cursor(), 45);

    // The walk wraps from 255 to 0.
    testing::internal::CaptureStdout();
    Random::Seed(255);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(Random::Int(), 38);
    EXPECT_EQ(Random::Float(), MathTables::Float[1]);
    EXPECT_EQ(Random::AbsFloat(), std::fabs(MathTables::Float[2]));
    EXPECT_EQ(Random::UnitVector(), MathTables::UnitVector[3]);
    EXPECT_EQ(Random::Cursor(), 3);
}

TEST_F(Maths, NegativeSeedUsesTheClock)
{
    const long long before = std::time(nullptr);
    testing::internal::CaptureStdout();
    Random::Seed(-1);
    const std::string line = testing::internal::GetCapturedStdout();
    const long long after = std::time(nullptr);
    const int cursor = Random::Cursor();
    EXPECT_TRUE(cursor == (before & 255) || cursor == (after & 255)) << cursor;
    EXPECT_EQ(line, "Rand seed: " + std::to_string(cursor) + "\n");
}

TEST_F(Maths, ObjectCursorWalksOnItsOwn)
{
    testing::internal::CaptureStdout();
    Random::Seed(10);
    testing::internal::GetCapturedStdout();
    RandomCursor own { 255 };
    EXPECT_EQ(own.NextUnitVector(), MathTables::UnitVector[0]);
    EXPECT_EQ(own.NextUnitVector(), MathTables::UnitVector[1]);
    EXPECT_EQ(own.Cursor, 1);
    EXPECT_EQ(Random::Cursor(), 10);
}

// ---------------------------------------------------------------------------------------------
// Scalars

TEST(MathsScalars, LerpLerpRoundClamp)
{
    EXPECT_FLOAT_EQ(Lerp(2.0f, 6.0f, 0.25f), 3.0f);

    struct RoundCase {
        const char *name;
        int a;
        int b;
        float t;
        int expected;
    };
    const RoundCase rounds[] = {
        // 2.5 + 0.499999 = 2.999999, truncated: halves round down.
        { "half", 0, 10, 0.25f, 2 },
        { "above half", 0, 10, 0.26f, 3 },
        // -2.5 + 0.499999 = -2.000001, truncated toward zero.
        { "negative half", 0, -10, 0.25f, -2 },
        { "equal ends", 3, 3, 0.7f, 3 },
    };
    for (const RoundCase &c : rounds) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LerpRound(c.a, c.b, c.t), c.expected);
    }

    struct ClampCase {
        const char *name;
        float v;
        float expected;
    };
    const ClampCase clamps[] = {
        { "not a number", std::nanf(""), -1.0f },
        { "at lo", -1.0f, -1.0f },
        { "below", -5.0f, -1.0f },
        { "inside", 0.25f, 0.25f },
        { "at hi", 2.0f, 2.0f },
        { "above", 9.0f, 2.0f },
    };
    for (const ClampCase &c : clamps) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Clamp(c.v, -1.0f, 2.0f), c.expected);
    }
}

TEST(MathsConstants, NeedNoConstruction)
{
    static_assert(Vec3::UnitY.y == 1.0f && Vec2::UnitX.x == 1.0f);
    static_assert(Matrix::IdentityMatrix.m[15] == 1.0f && Matrix::ZeroMatrix.m[15] == 0.0f);
    static_assert(Quaternion::Identity.w == 1.0f);
    EXPECT_EQ(Matrix {}, Matrix::IdentityMatrix);
    EXPECT_EQ(Quaternion {}, Quaternion::Identity);
}

} // namespace
