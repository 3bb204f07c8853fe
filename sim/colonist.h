#ifndef MARSBASE_SIM_COLONIST_H
#define MARSBASE_SIM_COLONIST_H

class Station;

// One crew member, living on the store of its station.
class Colonist {
  public:
    explicit Colonist(Station& station);

    // The hour's needs: food and water, then oxygen. Without oxygen the
    // colonist dies; without food or water it only complains.
    void tick();

    bool alive;

  private:
    Station& station;  // not owned: the station owns its colonists
};

#endif
