/*
 * A trigger region that carries its riders along as it moves. Before each physics step,
 * carryRiders compares the ghost's transform with the one stored at the previous carry, and
 * derives a point carry matrix and an angular velocity from them. It applies those to each rider
 * pressing from above, in a way that depends on the rider's kind. After the step, trackRiders
 * moves the old touch list into departed and refreshes touching, so contacts lost during the last
 * step are still carried once. addToWorld and each completed carry reset the stored transform.
 */
#include "engine/physics/moving_platform_component.h"

#include "engine/core/engine_systems.h"
#include "engine/core/timer.h"
#include "engine/framework/entity.h"
#include "engine/framework/world.h"
#include "engine/physics/character_controller.h"
#include "engine/physics/physics_bullet.h"
#include "engine/physics/physics_character.h"
#include "engine/physics/physics_components.h"
#include "engine/physics/physics_object.h"

#include <cmath>

namespace {

// The rotation by angular velocity w over dt.
btQuaternion rotationOver(const btVector3& w, float dt) {
  const float speed = w.length();
  const float half = speed * dt * 0.5f;
  if (speed < 0.001f) {
    const btVector3 v = w * (dt * 0.5f - dt * dt * dt * 0.020833334f * speed * speed);
    return btQuaternion(v.x(), v.y(), v.z(), std::cos(half));
  }
  const btVector3 v = w * (std::sin(half) / speed);
  return btQuaternion(v.x(), v.y(), v.z(), std::cos(half));
}

}  // namespace

void hxGameEntityComponentMovingPhysicsPlatform::init(hxGameEngineSystems* systems, hxHeap* h, const uint64_t* values,
                                                       const uint32_t* kinds, uint32_t count) {
  initTrigger(systems, h, values, kinds, count);
  departed.heap = h;
  // Identity until addToWorld stores the real transform.
  previousTransform = hxMatrix4x4Identity();
}

void hxGameEntityComponentMovingPhysicsPlatform::release(hxGameEngineSystems* systems, hxHeap* h) {
  departed.clear();
  hxGameEntityComponentPhysicsTriggerRegion::release(systems, h);
}

void hxGameEntityComponentMovingPhysicsPlatform::addToWorld(hxGameWorld* world, const Matrix4x4& transform) {
  // Without a trigger region or a physics world nothing is added, and the stored transform stays
  // as it was.
  if (!triggerRegion || !world || !world->physicsWorld) return;
  hxGameEntityComponentPhysicsTriggerRegion::addToWorld(world, transform);
  previousTransform = transform;
}

void hxGameEntityComponentMovingPhysicsPlatform::prePhysicsUpdate(hxTimer* timer, hxGfxCamera*) {
  // Without a timer, no carry happens this step.
  if (timer) carryRiders(timer->scaledDtF32);
}

void hxGameEntityComponentMovingPhysicsPlatform::postPhysicsUpdate(hxTimer*, hxGfxCamera*) { trackRiders(); }

void hxGameEntityComponentMovingPhysicsPlatform::trackRiders() {
  if (!ghost() || !owner) return;
  hxTriggerTouchList found(heap);
  collectTouches(&found, nullptr);
  // The whole previous touch list becomes departed, including entries that are also in found;
  // carryRiders drops those repeats.
  hxReplaceTriggerTouches(&departed, touching.data, touching.size);
  hxReplaceTriggerTouches(&touching, found.data, found.size);
}

void hxGameEntityComponentMovingPhysicsPlatform::carryRiders(float dt) {
  hxPhysicsGhostObject* g = ghost();
  hxGameWorld* world = owner ? owner->getWorld() : nullptr;
  if (!g || !world) return;
  if (!(dt > 0)) return;  // a paused step: the motion waits for a step with time
  hxGameEntityManager* manager = world->engineSystems ? world->engineSystems->entityManager : nullptr;

  Matrix4x4 current;
  hxPhysicsGhostObject::getTransform(&current, g);
  // Applied to a contact point by hxTransformPoint, this gives where that point moved with the
  // platform since the last carry. Paused steps do not update the stored transform, so their
  // motion adds up into the next timed step.
  const Matrix4x4 carry = hxMatrix4x4Multiply(hxMatrix4x4Inverse(previousTransform), current);

  hxInlineArray<hxTriggerTouch, 12> riders(heap);
  for (const hxTriggerTouch& t : touching) riders.pushBack(t);
  const uint64_t present = riders.size;
  for (const hxTriggerTouch& t : departed) {
    bool listed = false;
    for (uint64_t j = 0; j < present && !listed; ++j)
      listed = riders[j].entityHandle == t.entityHandle && riders[j].object == t.object;
    if (!listed) riders.pushBack(t);
  }

  // Elements 4 to 6 of the current matrix are taken as the platform's up axis for the rider test.
  const Vector3 up{current.m[4], current.m[5], current.m[6]};
  const btQuaternion qP = hxToBtTransform(previousTransform).getRotation();
  btQuaternion qC = hxToBtTransform(current).getRotation();
  // q and -q are the same rotation, so flipping to the closer sign keeps the delta under half a
  // turn.
  if ((qC + qP).length2() <= (qP - qC).length2()) qC = -qC;  // the shorter arc
  const btScalar norm = qP.length2();
  // Dividing the conjugate by the squared length gives the inverse without assuming a unit
  // quaternion.
  const btQuaternion qPInverse(-qP.x() / norm, -qP.y() / norm, -qP.z() / norm, qP.w() / norm);
  const btQuaternion dq = qC * qPInverse;
  // Clamped so rounding cannot push acos outside its domain.
  const float w = dq.w() < -1 ? -1.0f : dq.w() > 1 ? 1.0f : float(dq.w());
  const float angle = 2 * std::acos(w);
  btVector3 axis(dq.x(), dq.y(), dq.z());
  // A near-zero axis means there was no rotation. The angle is then near zero too, so the fallback
  // axis adds almost nothing.
  axis = axis.length2() >= 0.000001f ? axis.normalized() : btVector3(1, 0, 0);
  // Example: a quarter turn about y in a step of dt 0.5 gives w of about 0.707, an angle of about
  // 1.571, and omega (0, 3.14, 0).
  const btVector3 omega = axis * (angle / dt);

  for (const hxTriggerTouch& r : riders) {
    const Vector3 normal{r.normal[0], r.normal[1], r.normal[2]};
    // Example: up (0, 1, 0) and normal (0, -1, 0) give -1, so that rider is carried. A sideways
    // normal giving 0 is skipped.
    if (!(hxDot(normal, up) < -0.5f)) continue;  // not pressing on the platform from above
    // The rider's own component, found afresh: one destroyed since the contact is skipped.
    hxGameEntityComponent* rider = hxFindPhysicsComponent(manager, r.entityHandle, r.object);
    if (!rider) continue;
    const Vector3 p{r.position[0], r.position[1], r.position[2]};
    const Vector3 d = hxTransformPoint(p, carry) - p;
    // The contact point's displacement over this step turned into a velocity.
    const btVector3 v = hxToBtVector(d) / dt;
    switch (rider->type) {
      case TypePhysicsRigidBody: {
        // Found among the rider's live bodies, so the object is one of them.
        auto* body = const_cast<btRigidBody*>(btRigidBody::upcast(r.object));
        // Bodies with zero inverse mass are left untouched.
        if (body && body->getInvMass() != 0) {
          // Gets half the point's carry velocity, plus the platform's full angular velocity.
          body->setLinearVelocity(v * 0.5f);
          body->setAngularVelocity(omega);
        }
        break;
      }
      case TypePhysicsTriggerRegion: {
        hxPhysicsGhostObject* riderGhost = static_cast<hxGameEntityComponentPhysicsTriggerRegion*>(rider)->ghost();
        Matrix4x4 t;
        hxPhysicsGhostObject::getTransform(&t, riderGhost);
        btTransform moved = hxToBtTransform(t);
        // The rider ghost turns by the step's rotation about its own origin, then moves by the
        // contact point's displacement.
        moved.setRotation((rotationOver(omega, dt) * moved.getRotation()).normalized());
        moved.setOrigin(moved.getOrigin() + hxToBtVector(d));
        hxPhysicsGhostObject::setTransform(riderGhost, hxFromBtTransform(moved));
        break;
      }
      case TypePhysicsCharacter: {
        hxCharacterController* controller =
            static_cast<hxGameEntityComponentPhysicsCharacter*>(rider)->character()->controller;
        controller->carriedVelocity = v;
        // A character only takes the yaw part of the platform's spin.
        controller->carriedYawRate = omega.y();
        break;
      }
      default: break;  // scalable bodies and triggers, vehicles and platforms ride along unmoved
    }
  }
  // Stored only after a timed carry, so the next carry measures motion from here.
  previousTransform = current;
}
