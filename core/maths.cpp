// Vectors, matrices, the matrix stack, quaternions, and the fixed trigonometric and random
// tables with their walks.
#include "core/maths.h"

#include "core/log.h"

#include <cassert>
#include <cmath>
#include <ctime>
#include <utility>

namespace {

// Squared lengths are compared with this in the vectors' Normalise and SetLength, so there it
// stands for a length of 1e-6. Quaternion::Normalise and FromDirection compare a plain length with
// it, and AngleTo a product of two lengths.
constexpr float kEpsilon = 1e-12f;

// The library functions are evaluated in double and stored as float: the correctly rounded
// double result rounds to the same float on every machine.
float Sin(float a)
{
    return static_cast<float>(std::sin(static_cast<double>(a)));
}
float Cos(float a)
{
    return static_cast<float>(std::cos(static_cast<double>(a)));
}
float Tan(float a)
{
    return static_cast<float>(std::tan(static_cast<double>(a)));
}
float Acos(float a)
{
    return static_cast<float>(std::acos(static_cast<double>(a)));
}
float Atan2(float y, float x)
{
    return static_cast<float>(std::atan2(static_cast<double>(y), static_cast<double>(x)));
}

// The generator the random tables are drawn from, seeded with 0.
struct Congruence {
    // The fixed start makes the tables the same on each run. The first step gives 2531011, whose
    // bits from 16 up are 38, so Integer[0] is 38.
    std::uint32_t state = 0;

    // The unsigned arithmetic wraps modulo 2^32 by design. Bits 16 to 30 are returned, a value
    // from 0 to 32767.
    int Next()
    {
        state = state * 214013u + 2531011u;
        return static_cast<int>((state >> 16) & 0x7FFFu);
    }
};

// Maps the low eight bits onto about -1 to 1: 0 gives -127.5 x 0.007843138 = -1 and 255 gives 1.
// Zero cannot come out, as the values nearest to it are 127 and 128, at about -0.0039 and 0.0039.
float MapRandom(int output)
{
    return (static_cast<float>(output & 255) - 127.5f) * 0.007843138f;
}

// Set at the end of Build; the random walks assert it before they read a table.
bool TablesBuilt = false;

// Row i (0...3) of a matrix as a vector of its first three elements.
Vec3 Row(const Matrix &m, int i)
{
    return { m.m[i * 4], m.m[i * 4 + 1], m.m[i * 4 + 2] };
}

// Row 3 += d * row r, all four elements.
void MoveAlong(Matrix &m, int r, float d)
{
    // The fourth column is included, so the move also holds for a matrix that carries a
    // projection.
    for (int j = 0; j < 4; ++j) {
        m.m[12 + j] += d * m.m[r * 4 + j];
    }
}

// The turn of two axis rows p and q by (c, s): row p' = c p + s q; row q' = c q - s p.
void TurnRows(Matrix &m, int p, int q, float c, float s)
{
    // Both old values are read before either is written, since each new row needs both. The fourth
    // elements stay as they are, unlike in MoveAlong.
    for (int j = 0; j < 3; ++j) {
        const float a = m.m[p * 4 + j];
        const float b = m.m[q * 4 + j];
        m.m[p * 4 + j] = c * a + s * b;
        m.m[q * 4 + j] = c * b - s * a;
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Vectors

float Vec2::Length() const
{
    return std::sqrt(x * x + y * y);
}

float Vec2::Distance(const Vec2 &p) const
{
    return (*this - p).Length();
}

Vec2 &Vec2::Normalise()
{
    const float squared = x * x + y * y;
    if (squared > kEpsilon) {
        const float k = 1.0f / std::sqrt(squared);
        x *= k;
        y *= k;
    }
    return *this;
}

float Vec3::Length() const
{
    return std::sqrt(x * x + y * y + z * z);
}

float Vec3::Distance(const Vec3 &p) const
{
    return (*this - p).Length();
}

// n must have length 1, because the result is not divided by its squared length: with n = (0, 2,
// 0) the vector (0, 3, 0) gives (0, 12, 0).
void Vec3::ProjectOnto(Vec3 &out, const Vec3 &n) const
{
    out = n * Dot(*this, n);
}

// Radians from 0 to pi, by the arc cosine of the normalised dot product. A vector of almost no
// length has no direction, and the answer is then 0.
float Vec3::AngleTo(const Vec3 &b) const
{
    const float p = Length() * b.Length();
    if (p > kEpsilon) {
        // Rounding can take the cosine of (anti-)parallel vectors just past 1, where acos has
        // no value.
        return Acos(Clamp(Dot(*this, b) / p, -1.0f, 1.0f));
    }
    return 0.0f;
}

// A vector shorter than about 1e-6 is left as it is, so callers cannot count on length 1
// afterwards.
Vec3 &Vec3::Normalise()
{
    const float squared = x * x + y * y + z * z;
    if (squared > kEpsilon) {
        const float k = 1.0f / std::sqrt(squared);
        x *= k;
        y *= k;
        z *= k;
    }
    return *this;
}

// A negative L reverses the vector; one too short to have a direction keeps its length.
Vec3 &Vec3::SetLength(float L)
{
    const float squared = x * x + y * y + z * z;
    if (squared > kEpsilon) {
        const float k = L / std::sqrt(squared);
        x *= k;
        y *= k;
        z *= k;
    }
    return *this;
}

void Vec3::Rotate(const Quaternion &q)
{
    Matrix r;
    r.FromQuaternion(q);
    // Passing the same vector as input and output works because RotateVector builds the whole
    // result before it assigns.
    r.RotateVector(*this, *this);
}

namespace {

// The new y waits in a local because z still needs the old one. A quarter turn (c = 0, s = 1)
// takes +Y to +Z, as in Matrix::RotateX.
void TurnX(Vec3 &v, float c, float s)
{
    const float y = v.y * c - v.z * s;
    const float z = v.z * c + v.y * s;
    v.y = y;
    v.z = z;
}

// A quarter turn takes +X to +Z, the same sense as Matrix::RotateY.
void TurnY(Vec3 &v, float c, float s)
{
    const float x = v.x * c - v.z * s;
    const float z = v.z * c + v.x * s;
    v.x = x;
    v.z = z;
}

} // namespace

void Vec3::RotateX(float a)
{
    TurnX(*this, Cos(a), Sin(a));
}

void Vec3::RotateY(float a)
{
    TurnY(*this, Cos(a), Sin(a));
}

void Vec3::RotateXFast(float a)
{
    float s;
    float c;
    SinCosFast(s, c, a);
    TurnX(*this, c, s);
}

void Vec3::RotateYFast(float a)
{
    float s;
    float c;
    SinCosFast(s, c, a);
    TurnY(*this, c, s);
}

// ---------------------------------------------------------------------------------------------
// Matrices

Matrix &Matrix::Identity()
{
    *this = IdentityMatrix;
    return *this;
}

void Matrix::Zero()
{
    *this = ZeroMatrix;
}

void Matrix::SetIdentity()
{
    *this = IdentityMatrix;
}

// For axes of length 1 at right angles this inverts the rotation. Row 3 and the fourth column are
// not touched.
void Matrix::Transpose3x3()
{
    std::swap(m[1], m[4]);
    std::swap(m[2], m[8]);
    std::swap(m[6], m[9]);
}

// Valid only without scale, when the transpose of the rotation is its inverse. The new translation
// is the old one, negated and measured along the old axes, so it must be worked out before the
// transpose overwrites them.
void Matrix::InvertRigid()
{
    const Vec3 t { m[12], m[13], m[14] };
    const float x = -Dot(t, Row(*this, 0));
    const float y = -Dot(t, Row(*this, 1));
    const float z = -Dot(t, Row(*this, 2));
    Transpose3x3();
    m[12] = x;
    m[13] = y;
    m[14] = z;
}

// Vectors are rows here, so the product is b times a: a point goes through b first and then a. The
// matrix stack relies on this, passing the parent as a and the local matrix as b.
void Matrix::Multiply(const Matrix &a, const Matrix &b)
{
    // Elements are written while a and b are still being read, so the target must be a third
    // matrix.
    assert(this != &a && this != &b);
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            m[i * 4 + j] = b.m[i * 4] * a.m[j] + b.m[i * 4 + 1] * a.m[4 + j]
                + b.m[i * 4 + 2] * a.m[8 + j] + b.m[i * 4 + 3] * a.m[12 + j];
        }
    }
}

// The turn is applied before src, in its local frame, so src's translation stays. The rows are
// gathered in a buffer first, which lets src be this matrix.
void Matrix::PreRotate(const Matrix &src, const Quaternion &q)
{
    Matrix r;
    r.FromQuaternion(q);
    float rows[12];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 4; ++j) {
            rows[i * 4 + j] = r.m[i * 4] * src.m[j] + r.m[i * 4 + 1] * src.m[4 + j]
                + r.m[i * 4 + 2] * src.m[8 + j];
        }
    }
    for (int k = 0; k < 12; ++k) {
        m[k] = rows[k];
    }
    for (int j = 12; j < 16; ++j) {
        m[j] = src.m[j];
    }
}

void Matrix::PreRotateMoveY(const Matrix &src, const Quaternion &q, float d)
{
    PreRotate(src, q);
    // The move follows the turn, so it runs along the turned Y axis.
    MoveY(d);
}

// Distances are in the matrix's own units: after Scale(2), MoveX(3) shifts the origin by 6 in the
// parent's space.
void Matrix::MoveX(float d)
{
    MoveAlong(*this, 0, d);
}

void Matrix::MoveY(float d)
{
    MoveAlong(*this, 1, d);
}

void Matrix::MoveZ(float d)
{
    MoveAlong(*this, 2, d);
}

// One step for MoveX, MoveY and MoveZ together; the axis rows do not change, so their order would
// not matter.
void Matrix::Translate(float x, float y, float z)
{
    for (int j = 0; j < 4; ++j) {
        m[12 + j] += x * m[j] + y * m[4 + j] + z * m[8 + j];
    }
}

void Matrix::ScaleXYZ(float x, float y, float z)
{
    for (int j = 0; j < 4; ++j) {
        m[j] *= x;
        m[4 + j] *= y;
        m[8 + j] *= z;
    }
}

// The three axis rows are scaled and row 3 is left out, so the object grows about its own origin.
void Matrix::Scale(float s)
{
    for (int k = 0; k < 12; ++k) {
        m[k] *= s;
    }
}

void Matrix::RotateX(float a)
{
    TurnRows(*this, 1, 2, Cos(a), Sin(a));
}

void Matrix::RotateY(float a)
{
    TurnRows(*this, 0, 2, Cos(a), Sin(a));
}

// row0' = c row0 - s row1; row1' = c row1 + s row0: the turn of rows (1, 0).
void Matrix::RotateZ(float a)
{
    TurnRows(*this, 1, 0, Cos(a), Sin(a));
}

void Matrix::RotateXFast(float a)
{
    float s;
    float c;
    SinCosFast(s, c, a);
    TurnRows(*this, 1, 2, c, s);
}

void Matrix::RotateYFast(float a)
{
    float s;
    float c;
    SinCosFast(s, c, a);
    TurnRows(*this, 0, 2, c, s);
}

void Matrix::RotateZFast(float a)
{
    float s;
    float c;
    SinCosFast(s, c, a);
    TurnRows(*this, 1, 0, c, s);
}

void Matrix::RotateByQuaternion(const Quaternion &q)
{
    if (q.w == 1.0f) {
        return;
    }
    const Matrix copy = *this;
    PreRotate(copy, q);
}

// Expects a unit quaternion. A quarter turn about +Y takes X to +Z, like RotateY, and one about +Z
// takes X to -Y, like RotateZ. About +X it takes Y to -Z, the opposite sense to RotateX for the
// same angle.
Matrix &Matrix::FromQuaternion(const Quaternion &q)
{
    *this = IdentityMatrix;
    if (q.w == 1.0f) {
        return *this;
    }
    if (q.x == 0.0f && q.z == 0.0f) {
        // A turn about Y only.
        const float b = 2.0f * q.y;
        // The general formulas with x = z = 0. For a quarter turn y = w = 0.7071, so b = 1.4142, c
        // = 0 and m[2] = 1.
        const float c = 1.0f - q.y * b;
        m[0] = c;
        m[10] = c;
        m[2] = b * q.w;
        m[8] = -b * q.w;
        return *this;
    }
    const float w = q.w;
    const float x = q.x;
    const float y = q.y;
    const float z = q.z;
    m[0] = 1.0f - 2.0f * y * y - 2.0f * z * z;
    m[1] = 2.0f * (x * y - z * w);
    m[2] = 2.0f * (z * x + w * y);
    m[4] = 2.0f * (x * y + z * w);
    m[5] = 1.0f - 2.0f * x * x - 2.0f * z * z;
    m[6] = 2.0f * (z * y - x * w);
    m[8] = 2.0f * (z * x - w * y);
    m[9] = 2.0f * (z * y + x * w);
    m[10] = 1.0f - 2.0f * x * x - 2.0f * y * y;
    return *this;
}

Matrix &Matrix::FromTranslation(const Vec3 &t)
{
    *this = IdentityMatrix;
    m[12] = t.x;
    m[13] = t.y;
    m[14] = t.z;
    return *this;
}

void Matrix::GetTranslation(Vec3 &out) const
{
    out = { m[12], m[13], m[14] };
}

// The fourth column is ignored, so this is for affine matrices; ProjectPoint does the divide. The
// same vector may be passed as p and out.
void Matrix::TransformPoint(const Vec3 &p, Vec3 &out) const
{
    out = Vec3 { p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12],
        p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13],
        p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14] };
}

// Undoes TransformPoint without building an inverse: subtract the translation, then measure along
// each axis. As with InvertRigid, the axes must be unit length and perpendicular.
void Matrix::InverseTransformPoint(const Vec3 &p, Vec3 &out) const
{
    const Vec3 d = p - Vec3 { m[12], m[13], m[14] };
    out = Vec3 { Dot(d, Row(*this, 0)), Dot(d, Row(*this, 1)), Dot(d, Row(*this, 2)) };
}

void Matrix::RotateVector(const Vec3 &v, Vec3 &out) const
{
    out = Vec3 { v.x * m[0] + v.y * m[4] + v.z * m[8], v.x * m[1] + v.y * m[5] + v.z * m[9],
        v.x * m[2] + v.y * m[6] + v.z * m[10] };
}

void Matrix::RotateVectorTransposed(const Vec3 &v, Vec3 &out) const
{
    out = Vec3 { Dot(v, Row(*this, 0)), Dot(v, Row(*this, 1)), Dot(v, Row(*this, 2)) };
}

// Returns 1/w, the perspective scale at the point, or 0 with out zeroed when the point is
// rejected. Only depth is tested: x and y may lie outside the view.
float Matrix::ProjectPoint(const Vec3 &p, Vec3 &out) const
{
    const float w = p.x * m[3] + p.y * m[7] + p.z * m[11] + m[15];
    // Rejects points behind the eye or level with it, and keeps the division away from zero.
    if (w >= 1e-6f) {
        const float k = 1.0f / w;
        const float depth = k * (p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14]);
        // Depth runs from 0 to 1, with a hair of tolerance so that rounding does not drop points
        // lying on the near or far plane.
        if (depth > -1.1920929e-7f && depth < 1.0000001f) {
            const float x = k * (p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12]);
            const float y = k * (p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13]);
            out = Vec3 { x, y, depth };
            return k;
        }
    }
    out = Vec3::Zero;
    return 0.0f;
}

// ---------------------------------------------------------------------------------------------
// Matrix stack

const Matrix &MatrixStack::TopMatrix() const
{
    assert(Top >= 0 && Top < kLevels);
    return Levels[Top];
}

// Needs a level to copy, so the pushes built on it cannot start from an empty stack (Top = -1), as
// PushMultiply, PushRotate and PushPlaceOnSphere can. The caller then changes the returned level
// in place.
Matrix &MatrixStack::CopyTop()
{
    assert(Top >= 0 && Top < kLevels - 1);
    Levels[Top + 1] = Levels[Top];
    ++Top;
    Dirty = true;
    return Levels[Top];
}

// Level 0 becomes the top again with the contents it already has; nothing is rewritten.
void MatrixStack::Reset()
{
    Top = 0;
    Dirty = true;
    ScaleMask = 0;
}

void MatrixStack::Load(const Matrix &m)
{
    // Goes in level 1, so level 0 survives and Pop(1) returns to it.
    Levels[1] = m;
    Top = 1;
    Dirty = true;
    ScaleMask = 0;
}

void MatrixStack::PushMultiply(const Matrix &m)
{
    assert(Top >= -1 && Top < kLevels - 1);
    // With an empty stack there is no parent to multiply by, so m becomes level 0 as it is.
    if (Top < 0) {
        Levels[0] = m;
    } else {
        Levels[Top + 1].Multiply(Levels[Top], m);
    }
    ++Top;
    Dirty = true;
}

void MatrixStack::PushRotate(const Quaternion &q)
{
    assert(Top >= -1 && Top < kLevels - 1);
    if (Top < 0) {
        Levels[0].FromQuaternion(q);
    } else {
        Levels[Top + 1].PreRotate(Levels[Top], q);
    }
    ++Top;
    Dirty = true;
}

void MatrixStack::PushPlaceOnSphere(const Quaternion &q, float d)
{
    assert(Top >= -1 && Top < kLevels - 1);
    if (Top < 0) {
        Levels[0].FromQuaternion(q);
        Levels[0].MoveY(d);
    } else {
        Levels[Top + 1].PreRotateMoveY(Levels[Top], q, d);
    }
    ++Top;
    Dirty = true;
}

void MatrixStack::PushTranslate(const Vec3 &t)
{
    // On level 0 the new matrix is made from the translation alone: level 0 is taken to be the
    // identity and is not read.
    if (Top == 0) {
        Levels[1].FromTranslation(t);
        Top = 1;
        Dirty = true;
        return;
    }
    CopyTop().Translate(t.x, t.y, t.z);
}

void MatrixStack::PushScale(float s)
{
    CopyTop().Scale(s);
    // The bit marks the level where the scale came in. Levels pushed above inherit the scale
    // without a bit of their own, so a scaled top is recognised by the whole mask being non-zero.
    ScaleMask |= 1u << Top;
}

void MatrixStack::PushScaleXYZ(const Vec3 &v)
{
    CopyTop().ScaleXYZ(v.x, v.y, v.z);
    ScaleMask |= 1u << Top;
}

void MatrixStack::PushRotateY(float a)
{
    CopyTop().RotateY(a);
}

void MatrixStack::PushRotateZ(float a)
{
    CopyTop().RotateZ(a);
}

void MatrixStack::PushRotateXFast(float a)
{
    CopyTop().RotateXFast(a);
}

void MatrixStack::PushRotateYFast(float a)
{
    CopyTop().RotateYFast(a);
}

void MatrixStack::PushRotateZFast(float a)
{
    CopyTop().RotateZFast(a);
}

void MatrixStack::PushMoveX(float d)
{
    CopyTop().MoveX(d);
}

void MatrixStack::PushMoveY(float d)
{
    CopyTop().MoveY(d);
}

void MatrixStack::PushMoveZ(float d)
{
    CopyTop().MoveZ(d);
}

void MatrixStack::Pop(int n)
{
    // Popping the last level is allowed and leaves Top at -1.
    assert(n >= 0 && Top - n >= -1);
    Top -= n;
    Dirty = true;
    // Keep the bits of levels 0...Top.
    if (Top < 0) {
        ScaleMask = 0;
    } else if (Top < 31) {
        // With Top = 2 the mask is (1 << 3) - 1 = 7, which keeps bits 0 to 2. From Top = 31 on all
        // bits stay, and the shift by 32 or more would be undefined.
        ScaleMask &= (1u << (Top + 1)) - 1u;
    }
}

// ---------------------------------------------------------------------------------------------
// Quaternions

Quaternion Quaternion::FromAxisAngle(float a, const Vec3 &axis)
{
    Quaternion q;
    q.SetAxisAngle(a, axis);
    return q;
}

// The axis must have length 1 for the result to be a unit quaternion, since nothing is normalised
// here.
Quaternion &Quaternion::SetAxisAngle(float a, const Vec3 &axis)
{
    const float half = a * 0.5f;
    const float s = Sin(half);
    w = Cos(half);
    x = s * axis.x;
    y = s * axis.y;
    z = s * axis.z;
    return *this;
}

Quaternion &Quaternion::SetAxisAngleFast(float a, const Vec3 &axis)
{
    float s;
    float c;
    SinCosFast(s, c, a * 0.5f);
    w = c;
    x = s * axis.x;
    y = s * axis.y;
    z = s * axis.z;
    return *this;
}

// Makes the turn that takes +Y onto the direction of v, which may have any length. The axis is
// horizontal and at right angles to v: for v = (0, 0, 1) the angle is a quarter turn and the axis
// (-1, 0, 0).
Quaternion &Quaternion::FromDirection(const Vec3 &v)
{
    const float h = std::sqrt(v.x * v.x + v.z * v.z);
    // h is the horizontal length; when v is almost vertical it gives no axis to divide out.
    if (h >= kEpsilon) {
        return SetAxisAngle(1.5707964f - Atan2(v.y, h), Vec3 { -v.z / h, 0.0f, v.x / h });
    }
    *this = Quaternion { v.y >= 0.0f ? 1.0f : -1.0f, 0.0f, 0.0f, 0.0f };
    return *this;
}

Quaternion &Quaternion::FromTo(const Vec3 &a, const Vec3 &b)
{
    // The order b, a matches the sense in which FromQuaternion turns; swapping the two would turn
    // away from b.
    Vec3 axis = Cross(b, a);
    axis.Normalise();
    return SetAxisAngle(a.AngleTo(b), axis);
}

namespace {

// this (x) (c, s, 0, 0)
void TurnQuaternionX(Quaternion &q, float c, float s)
{
    const Quaternion o = q;
    q.w = c * o.w - s * o.x;
    q.x = c * o.x + s * o.w;
    q.y = c * o.y + s * o.z;
    q.z = c * o.z - s * o.y;
}

// this (x) (c, 0, s, 0)
void TurnQuaternionY(Quaternion &q, float c, float s)
{
    const Quaternion o = q;
    q.w = c * o.w - s * o.y;
    q.x = c * o.x - s * o.z;
    q.y = c * o.y + s * o.w;
    q.z = c * o.z + s * o.x;
}

} // namespace

// The new turn is multiplied on the right, so it acts before the existing one, about the
// quaternion's own X axis.
void Quaternion::RotateX(float a)
{
    const float half = a * 0.5f;
    TurnQuaternionX(*this, Cos(half), Sin(half));
}

void Quaternion::RotateY(float a)
{
    const float half = a * 0.5f;
    TurnQuaternionY(*this, Cos(half), Sin(half));
}

void Quaternion::RotateXFast(float a)
{
    float s;
    float c;
    SinCosFast(s, c, a * 0.5f);
    TurnQuaternionX(*this, c, s);
}

void Quaternion::RotateYFast(float a)
{
    float s;
    float c;
    SinCosFast(s, c, a * 0.5f);
    TurnQuaternionY(*this, c, s);
}

Quaternion &Quaternion::Normalise()
{
    const float length = std::sqrt(w * w + x * x + y * y + z * z);
    if (length > kEpsilon) {
        const float k = 1.0f / length;
        w *= k;
        x *= k;
        y *= k;
        z *= k;
    }
    return *this;
}

// t = 0 keeps this quaternion and t = 1 gives q. The components are blended with the signs they
// have, so q and -q, though the same rotation, lead along different arcs. Normalising afterwards
// restores unit length but not an even turning speed.
void Quaternion::Nlerp(const Quaternion &q, float t)
{
    const float u = 1.0f - t;
    w = u * w + t * q.w;
    x = u * x + t * q.x;
    y = u * y + t * q.y;
    z = u * z + t * q.z;
    Normalise();
}

// ---------------------------------------------------------------------------------------------
// Tables

float MathTables::Sine[kTrigSize];
float MathTables::Cosine[kTrigSize];
float MathTables::Tangent[kTrigSize];
float MathTables::ArcTangent[kAtanSize][kAtanSize];
int MathTables::Integer[kRandomSize];
float MathTables::Float[kRandomSize];
Vec3 MathTables::UnitVector[kRandomSize];
// The index of the entry handed out last, not of the next one.
int MathTables::Cursor = 0;

// Has to run before any random draw; later calls return at once.
void MathTables::Build()
{
    if (TablesBuilt) {
        return;
    }
    for (int i = 0; i < kTrigSize; ++i) {
        // Entry 128 is a quarter turn: 128 x 0.012271847 = 1.5707964.
        const float angle = static_cast<float>(i) * 0.012271847f; // 2 pi / 512
        Sine[i] = Sin(angle);
        Cosine[i] = Cos(angle);
        Tangent[i] = Tan(angle);
    }
    for (int r = 0; r < kAtanSize; ++r) {
        for (int c = 0; c < kAtanSize; ++c) {
            // The column gives y and the row gives x, both in steps of 1/15 with zero at index 15.
            // Entry [15][0] is therefore atan2(-1, 0), about -1.5708.
            ArcTangent[r][c] = Atan2(
                static_cast<float>(c - 15) * 0.06666667f, static_cast<float>(r - 15) * 0.06666667f);
        }
    }
    Congruence generator;
    for (int i = 0; i < kRandomSize; ++i) {
        // Each entry takes five draws from one generator, in this order. Adding, dropping or
        // moving a draw changes the tables from there on.
        Integer[i] = generator.Next();
        Float[i] = MapRandom(generator.Next());
        // Separate statements fix the order z, y, x; calls placed inside the braces would draw x
        // first and give other vectors.
        const float z = MapRandom(generator.Next());
        const float y = MapRandom(generator.Next());
        const float x = MapRandom(generator.Next());
        UnitVector[i] = Vec3 { x, y, z };
        // MapRandom cannot give 0, so there is always a direction to normalise.
        UnitVector[i].Normalise();
    }
    TablesBuilt = true;
}

bool MathTables::IsBuilt()
{
    return TablesBuilt;
}

// ---------------------------------------------------------------------------------------------
// Random walks

namespace {

// Steps first and reads after: with the cursor at 0 the next draw is entry 1, and after 255 comes
// entry 0. Every kind of draw takes one step on the same cursor, so an extra Float also shifts the
// following Int.
int Advance(int &cursor = MathTables::Cursor)
{
    assert(TablesBuilt);
    cursor = (cursor + 1) & 255;
    return cursor;
}

// A second walk over the same tables; draws made with it leave MathTables::Cursor where it is.
int ViewCursor = 0;

} // namespace

namespace Random {

int Int()
{
    return MathTables::Integer[Advance()];
}

float Float()
{
    return MathTables::Float[Advance()];
}

float AbsFloat()
{
    return std::fabs(MathTables::Float[Advance()]);
}

Vec3 UnitVector()
{
    return MathTables::UnitVector[Advance()];
}

// A negative seed takes the clock. Only the low eight bits count, so there are 256 different walks
// and 300 gives the same one as 44. Passing the logged number back in repeats a run's walk.
void Seed(int seed)
{
    const long long value = seed < 0 ? static_cast<long long>(std::time(nullptr)) : seed;
    MathTables::Cursor = static_cast<int>(value & 255);
    Log::Printf("Rand seed: %d\n", MathTables::Cursor);
}

// Giving this value to Seed later resumes the walk at the same place.
int Cursor()
{
    return MathTables::Cursor;
}

} // namespace Random

namespace ViewRandom {

int Int()
{
    return MathTables::Integer[Advance(ViewCursor)];
}

float Float()
{
    return MathTables::Float[Advance(ViewCursor)];
}

float AbsFloat()
{
    return std::fabs(MathTables::Float[Advance(ViewCursor)]);
}

Vec3 UnitVector()
{
    return MathTables::UnitVector[Advance(ViewCursor)];
}

int Cursor()
{
    return ViewCursor;
}

// No clock here: a negative value is just masked, so -1 becomes 255.
void Seed(int cursor)
{
    ViewCursor = cursor & 255;
}

} // namespace ViewRandom

// Walks the shared table with the object's own cursor, stepping before it reads as Advance does:
// from 5 it returns entry 6.
Vec3 RandomCursor::NextUnitVector()
{
    assert(TablesBuilt);
    ++Cursor; // 8-bit: wraps 255 to 0
    return MathTables::UnitVector[Cursor];
}
